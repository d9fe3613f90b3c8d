/*
 * Converts values held in std::any into display texts, images and flags, and registers each
 * conversion by name. The helpers first unpack the few types they accept, since any_cast matches
 * the exact type and converts nothing; the public functions then pick the result. Input that
 * cannot be unpacked leads to a fallback or an empty std::any.
 */
#include "app/ui/main/MainWindowValueTransformers.h"

#include "app/connection/ZephConnectionState.h"
#include "app/core/ImageCatalog.h"
#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/StringHelpers.h"
#include "app/locations/ZephBPC.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MainWindowValueTransformers {

namespace {

// The switches below work on the enum's numeric values, so reordering ZephConnectionState would
// change what they show. Plain signed integers are accepted as well; int, long and long long each
// need their own cast even where two have the same size.
std::optional<std::int64_t> stateValue(const std::any& value) {
    if (const auto* state = std::any_cast<ZephConnectionState>(&value))
        return static_cast<std::int64_t>(*state);
    if (const auto* i = std::any_cast<int>(&value))
        return *i;
    if (const auto* l = std::any_cast<long>(&value))
        return *l;
    if (const auto* ll = std::any_cast<long long>(&value))
        return *ll;
    return std::nullopt;
}

// The result points into the std::any or at the object its shared pointer owns, so it must not
// outlive the value. A stored null pointer gives nullptr, just like a foreign type.
const ZephBPC::Server* server(const std::any& value) {
    if (const auto* plain = std::any_cast<ZephBPC::Server>(&value))
        return plain;
    if (const auto* shared = std::any_cast<std::shared_ptr<ZephBPC::Server>>(&value))
        return shared->get();
    if (const auto* constant = std::any_cast<std::shared_ptr<const ZephBPC::Server>>(&value))
        return constant->get();
    return nullptr;
}

std::optional<std::size_t> arraySize(const std::any& value) {
    if (const auto* list = std::any_cast<std::vector<std::any>>(&value))
        return list->size();
    if (const auto* servers = std::any_cast<std::vector<std::shared_ptr<ZephBPC::Server>>>(&value))
        return servers->size();
    if (const auto* texts = std::any_cast<std::vector<std::string>>(&value))
        return texts->size();
    return std::nullopt;
}

std::optional<std::string> text(const std::any& value) {
    if (const auto* s = std::any_cast<std::string>(&value))
        return *s;
    // A string literal put into a std::any is stored as const char*; a null one ends up as no
    // text.
    if (const auto* c = std::any_cast<const char*>(&value); c && *c)
        return std::string(*c);
    if (const auto* v = std::any_cast<std::string_view>(&value))
        return std::string(*v);
    return std::nullopt;
}

// The image itself is stored, not the optional around it; a missing image gives an empty std::any.
std::any image(std::string_view name) {
    if (auto found = ImageCatalog::imageNamed(name))
        return *found;
    return {};
}

} // namespace

std::any vpnStateText(const std::any& value) {
    const char* key = "vpn.disconnected";
    // -1 matches no case, so an unreadable value keeps the disconnected text set above.
    switch (stateValue(value).value_or(-1)) {
    case 0:
    case 6:
        key = "vpn.connected";
        break;
    case 1:
    case 2:
        key = "vpn.connecting";
        break;
    case 4:
        key = "vpn.disconnecting";
        break;
    default:
        break;
    }
    return Localization::localizedString(key);
}

std::any vpnStateImage(const std::any& value) {
    switch (stateValue(value).value_or(-1)) {
    case 0:
    case 6:
        return image("Connected");
    case 1:
    case 2:
    case 4:
        return image("Connecting");
    default:
        return image("Disconnected");
    }
}

std::any vpnStateButtonTitle(const std::any& value) {
    const auto state = stateValue(value);
    // Unlike the state text and image, an unreadable or out-of-range value gives no title: 7 stops
    // here, while 3 goes on to "vpn.connect".
    if (!state || *state < 0 || *state > 6)
        return {};
    return Localization::localizedString(*state == 3 || *state == 4 ? "vpn.connect"
                                                                    : "vpn.disconnect");
}

std::any serverName(const std::any& value) {
    const auto* s = server(value);
    if (!s)
        return {};
    // A City named "Paris" with code "FR" gives "Paris, FR"; a dedicated IP gives its address
    // instead of a name.
    switch (s->type) {
    case ZephBPC::ServerType::City:
        return s->name + ", " + s->code;
    case ZephBPC::ServerType::DedicatedIp:
        return s->ip;
    case ZephBPC::ServerType::Country:
    case ZephBPC::ServerType::FastestServer:
        break;
    }
    return s->name;
}

std::any pingLabel(const std::any& value) {
    const auto* s = server(value);
    if (!s)
        return std::string("-----");
    if (s->type == ZephBPC::ServerType::DedicatedIp)
        return std::string();
    // 0 and noLatency both count as no measurement and fall through to the dashes; 42 gives
    // "42ms".
    if (s->latency != 0 && s->latency != ZephBPC::Server::noLatency)
        return std::to_string(s->latency) + "ms";
    return std::string("-----");
}

std::any countriesNotEmpty(const std::any& value) {
    // An unknown type makes both this and countriesEmpty() false, so neither is the plain negation
    // of the other.
    const auto size = arraySize(value);
    return size.has_value() && *size > 0;
}

std::any countriesEmpty(const std::any& value) {
    const auto size = arraySize(value);
    return size.has_value() && *size == 0;
}

std::any flagIdImage(const std::any& value) {
    const auto code = text(value);
    if (!code)
        return {};
    // Flag images are asked for in lower case: "US" looks up "us".
    return image(asciiLowercased(*code));
}

std::any favoriteImage(const std::any& value) {
    const auto* flag = std::any_cast<bool>(&value);
    // A value that is not a bool counts as not a favorite.
    return image(flag && *flag ? "LocationsFavoriteFilled" : "LocationsFavoriteUnfilled");
}

void registerAll(ValueTransformerRegistry& registry) {
    registry.setValueTransformer(vpnStateText, vpnStateTextName);
    registry.setValueTransformer(vpnStateImage, vpnStateImageName);
    registry.setValueTransformer(vpnStateButtonTitle, vpnStateButtonTitleName);
    registry.setValueTransformer(serverName, serverNameName);
    registry.setValueTransformer(pingLabel, pingLabelName);
    registry.setValueTransformer(countriesNotEmpty, countriesNotEmptyName);
    registry.setValueTransformer(countriesEmpty, countriesEmptyName);
    registry.setValueTransformer(flagIdImage, flagIdImageName);
    registry.setValueTransformer(favoriteImage, favoriteImageName);
}

} // namespace MainWindowValueTransformers
