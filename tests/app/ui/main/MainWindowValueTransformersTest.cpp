/*
 * Checks the functions that turn loosely typed model values into the text, images and flags shown
 * in the main window. Inputs and results travel as std::any, so the tables mix proper values with
 * wrong types and empty ones to pin down each fallback. Small helpers unpack the results into
 * comparable values. The last test reaches the same functions by name through a registry.
 */
#include "app/connection/ZephConnectionState.h"
#include "app/core/ImageCatalog.h"
#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/MainWindowValueTransformers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace MainWindowValueTransformers;

// The pointer form of any_cast gives null for another type or an empty value, so a mismatch shows
// up as a readable comparison failure instead of an exception. The type must match exactly: a
// stored const char* would count as no text.
std::string text(const std::any& value) {
    const auto* s = std::any_cast<std::string>(&value);
    return s ? *s : "<no text>";
}

std::string imageName(const std::any& value) {
    const auto* image = std::any_cast<NamedImage>(&value);
    return image ? image->name : "<no image>";
}

// Unlike the helpers above, this throws when the value isn't a bool, which fails the test; an
// empty result can't pass for false.
bool flag(const std::any& value) {
    return std::any_cast<bool>(value);
}

std::string t(const char* key) {
    return Localization::localizedString(key);
}

// Latency defaults to 0, which the ping label treats as not measured.
std::shared_ptr<ZephBPC::Server> server(ZephBPC::ServerType type, std::int64_t latency = 0) {
    auto s = std::make_shared<ZephBPC::Server>("7", "London", type, "GB");
    s->ip = "203.0.113.9";
    s->latency = latency;
    return s;
}

TEST(MainWindowValueTransformers, ConnectionStateToTextImageAndButtonTitle) {
    struct Row {
        std::any state;
        const char* text;
        const char* image;
        const char* title; // nullptr: no value
    };
    // States come as plain integers or as the enum. Text, image and title don't move in step: 4
    // has the disconnecting text with the "Connecting" image and already offers connect, while 5
    // reads as disconnected but offers disconnect. Integers outside 0 to 6, a string and an empty
    // value fall back to the disconnected text and image, with no button title.
    const Row rows[] = {
        {0, "vpn.connected", "Connected", "vpn.disconnect"},
        {1, "vpn.connecting", "Connecting", "vpn.disconnect"},
        {2, "vpn.connecting", "Connecting", "vpn.disconnect"},
        {3, "vpn.disconnected", "Disconnected", "vpn.connect"},
        {4, "vpn.disconnecting", "Connecting", "vpn.connect"},
        {5, "vpn.disconnected", "Disconnected", "vpn.disconnect"},
        {6, "vpn.connected", "Connected", "vpn.disconnect"},
        {ZephConnectionState::Connecting, "vpn.connecting", "Connecting", "vpn.disconnect"},
        {7, "vpn.disconnected", "Disconnected", nullptr},
        {-1, "vpn.disconnected", "Disconnected", nullptr},
        {std::string("0"), "vpn.disconnected", "Disconnected", nullptr},
        {std::any(), "vpn.disconnected", "Disconnected", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(text(vpnStateText(row.state)), t(row.text));
        EXPECT_EQ(imageName(vpnStateImage(row.state)), row.image);
        if (row.title)
            EXPECT_EQ(text(vpnStateButtonTitle(row.state)), t(row.title));
        else
            EXPECT_FALSE(vpnStateButtonTitle(row.state).has_value());
    }
    EXPECT_NE(t("vpn.connected"), "vpn.connected"); // the string tables are in place
}

TEST(MainWindowValueTransformers, ServerNameAndPingLabel) {
    using Type = ZephBPC::ServerType;
    struct Row {
        std::shared_ptr<ZephBPC::Server> server;
        std::string name;
        std::string ping;
    };
    // Only a city gets its country code appended; a dedicated address shows the IP instead of the
    // name. Latencies of 0 and noLatency both give dashes, 120 gives "120ms", and a dedicated
    // address gives an empty label even with a latency of 120.
    const Row rows[] = {
        {server(Type::City, 0), "London, GB", "-----"},
        {server(Type::City, 120), "London, GB", "120ms"},
        {server(Type::City, ZephBPC::Server::noLatency), "London, GB", "-----"},
        {server(Type::Country, 35), "London", "35ms"},
        {server(Type::FastestServer, 0), "London", "-----"},
        {server(Type::DedicatedIp, 120), "203.0.113.9", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + " " + row.ping);
        EXPECT_EQ(text(serverName(row.server)), row.name);
        EXPECT_EQ(text(pingLabel(row.server)), row.ping);
        EXPECT_EQ(text(serverName(*row.server)), row.name); // a plain value works too
    }
    // For input that is no server the two differ: the name has no value at all, while the ping
    // label still gives its dashes.
    EXPECT_FALSE(serverName(std::any()).has_value());
    EXPECT_FALSE(serverName(std::string("London")).has_value());
    EXPECT_EQ(text(pingLabel(std::any())), "-----");
    EXPECT_EQ(text(pingLabel(42)), "-----");
}

TEST(MainWindowValueTransformers, EmptinessOfLists) {
    struct Row {
        std::any value;
        bool notEmpty;
        bool empty;
    };
    // The two flags are not opposites: a missing value or something that isn't a list is false for
    // both. Lists of several element types are recognised, not just lists of servers.
    const Row rows[] = {
        {std::vector<std::any>{1, 2}, true, false},
        {std::vector<std::any>{}, false, true},
        {std::vector<std::shared_ptr<ZephBPC::Server>>{server(ZephBPC::ServerType::Country)}, true,
         false},
        {std::vector<std::string>{}, false, true},
        {std::any(), false, false},
        {std::string("not a list"), false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(flag(countriesNotEmpty(row.value)), row.notEmpty);
        EXPECT_EQ(flag(countriesEmpty(row.value)), row.empty);
    }
}

TEST(MainWindowValueTransformers, FlagsByLowerCaseCodeAndFavouriteStars) {
    EXPECT_EQ(imageName(flagIdImage(std::string("DE"))), "de");
    EXPECT_EQ(imageName(flagIdImage(std::string("us"))), "us");
    EXPECT_EQ(imageName(flagIdImage(std::string("ZW"))), "zw"); // a generated neutral flag
    EXPECT_FALSE(flagIdImage(std::string("QQ")).has_value());   // no such country
    // Text that isn't a country code gives no image, even when it contains a valid one.
    EXPECT_FALSE(flagIdImage(std::string("../de")).has_value());
    EXPECT_FALSE(flagIdImage(std::any()).has_value());
    EXPECT_FALSE(flagIdImage(49).has_value());

    EXPECT_EQ(imageName(favoriteImage(true)), "LocationsFavoriteFilled");
    EXPECT_EQ(imageName(favoriteImage(false)), "LocationsFavoriteUnfilled");
    EXPECT_EQ(imageName(favoriteImage(std::any())), "LocationsFavoriteUnfilled");
    // An integer 1 is not taken as true; only a stored bool fills the star.
    EXPECT_EQ(imageName(favoriteImage(1)), "LocationsFavoriteUnfilled");
}

// Names are listed in the order they were registered, after the one that was there before, and
// registering everything again changes neither order nor count.
TEST(MainWindowValueTransformers, RegisteredByNameInOrder) {
    ValueTransformerRegistry registry;
    registry.setValueTransformer([](const std::any&) { return std::any(1); }, "Earlier");
    registerAll(registry);
    registerAll(registry); // again: nothing is added twice
    EXPECT_EQ(
        registry.valueTransformerNames(),
        (std::vector<std::string>{"Earlier", "VpnStateTextTransformer", "VpnStateImageTransformer",
                                  "VpnStateButtonTitleTransformer", "ServerNameValueTransformer",
                                  "PingLabelValueTransformer", "CountriesNotEmptyValueTransformer",
                                  "CountriesEmptyValueTransformer", "FlagIdImageValueTransformer",
                                  "FavoriteImageValueTransformer"}));
    // A lookup by name runs the registered function, here turning a latency of 80 into "80ms"; an
    // unknown name gives an empty value rather than an error.
    EXPECT_EQ(text(registry.transformedValue("PingLabelValueTransformer",
                                             server(ZephBPC::ServerType::City, 80))),
              "80ms");
    EXPECT_FALSE(registry.transformedValue("NoSuchTransformer", 1).has_value());
}

} // namespace
