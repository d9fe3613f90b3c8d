/*
 * Turns the last accepted connection into a small versioned JSON file and back. save builds the
 * document through encode and replaces the file; load goes through read, which checks size, file
 * kind, version and shape, and decode rebuilds the properties. encodeTarget and decodeTarget
 * mirror each other, as do putProtocol and protocolNamed, so a key changed in one has to change in
 * the other. Reading problems end in a printed line and an absent result, not in an exception for
 * the caller of load.
 */
#include "frameworks/ZephSDK/LastConnectionStore.h"

#include "platform/crypto/Crypto.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/SmallFile.h"

#include <cstring>

namespace zephsdk {

namespace {

namespace json = platform::json;
using Json = json::Json;

// Written by save and required by read. A file with another number is ignored, so raising it
// discards what was stored before.
constexpr std::int64_t formatVersion = 1;
// A stored last connection is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t maximumFileSize = 64 * 1024;

void print(const std::filesystem::path& file, const std::string& what) {
    platform::printLine("ZephSDK: the last connection in " + file.string() + " " + what);
}

// An absent name becomes a null pointer, not a protocol without a name, so a slot that was unset
// when stored is unset again after decoding.
std::shared_ptr<zephcore::ZephProtocol> protocolNamed(std::optional<std::string> name) {
    if (!name)
        return nullptr;
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = std::move(name);
    return protocol;
}

// Only the name is written. With no protocol, or one without a name, the key is left out, and
// protocolNamed then gives null for it on the way back.
void putProtocol(Json& json, const char* key,
                 const std::shared_ptr<zephcore::ZephProtocol>& protocol) {
    if (protocol && protocol->protocol)
        json[key] = *protocol->protocol;
}

// The kind of target is not stored as such; decodeTarget infers it from the keys present. Each
// branch must therefore keep writing the key that identifies it: country, city, dedicatedHost or
// smartConnectTags.
Json encodeTarget(const ZephProperties& properties) {
    Json target = Json::object();
    if (const auto& country = properties.country()) {
        target["country"] = country->country.value_or("");
        if (country->name)
            target["name"] = *country->name;
    } else if (const auto& city = properties.city()) {
        target["city"] = city->cityId;
        if (city->name)
            target["name"] = *city->name;
        if (city->country)
            target["country"] = *city->country;
    } else if (const auto& host = properties.dedicatedHostName()) {
        target["dedicatedHost"] = *host;
    } else {
        // Written even when there are no tags, because decodeTarget requires this key once the
        // other kinds are ruled out.
        target["smartConnectTags"] = properties.smartConnectTags();
    }
    return target;
}

std::shared_ptr<ZephProperties> decodeTarget(const Json& target,
                                             std::shared_ptr<zephcore::ZephProtocol> protocol) {
    if (!target.is_object())
        throw json::DecodeError("target", "not an object");
    // City has to be tested before country: a stored city may carry a country key as well. With
    // {"city": 7, "country": "fr"}, testing country first would restore the whole country instead
    // of city 7.
    if (json::has(target, "city")) {
        auto city = std::make_shared<zephcore::ZephCity>();
        city->cityId = json::getInt64(target, "city");
        city->name = json::optString(target, "name");
        city->country = json::optString(target, "country");
        return ZephProperties::initWithCity(std::move(city), std::move(protocol));
    }
    if (json::has(target, "country")) {
        auto country = std::make_shared<zephcore::ZephCountry>();
        country->country = json::getString(target, "country");
        country->name = json::optString(target, "name");
        return ZephProperties::initWithCountry(std::move(country), std::move(protocol));
    }
    if (json::has(target, "dedicatedHost"))
        return ZephProperties::initWithDedicatedHostName(json::getString(target, "dedicatedHost"),
                                                         std::move(protocol));
    // Last kind left, so a target with none of the known keys fails here instead of passing for a
    // smart connection without tags.
    const Json& tags = json::require(target, "smartConnectTags");
    if (!tags.is_array())
        throw json::DecodeError("target.smartConnectTags", "not an array");
    std::vector<std::int64_t> values;
    for (const auto& tag : tags)
        values.push_back(json::asInt64(tag, "target.smartConnectTags"));
    return ZephProperties::initWithProtocol(std::move(protocol), std::move(values));
}

} // namespace

std::filesystem::path LastConnectionStore::defaultFile() {
    return platform::Paths::applicationConfigDir() / "ZephSDK" / "LastConnection.json";
}

LastConnectionStore::LastConnectionStore(std::filesystem::path file) : file_(std::move(file)) {}

// load and save use the account text as they get it and do no hashing, so callers pass this result
// to both; a plain user name given to one of them would not match.
std::string LastConnectionStore::accountKey(const std::string& username) {
    return platform::crypto::sha256Hex(username);
}

Json LastConnectionStore::encode(const ZephProperties& properties) {
    Json out = Json::object();
    out["target"] = encodeTarget(properties);
    putProtocol(out, "protocol", properties.protocol);
    putProtocol(out, "secondaryProtocol", properties.secondaryProtocol);
    putProtocol(out, "tertiaryProtocol", properties.tertiaryProtocol);
    out["useLastSuccessfulDialedProtocol"] = properties.useLastSuccessfulDialedProtocol;
    out["enableProtocolSwitch"] = properties.enableProtocolSwitch;
    Json filters = Json::array();
    // Null entries are dropped. The kind is stored as its number, 0 for include and 1 for exclude,
    // which initWithNasIdentifier checks again on reading.
    for (const auto& filter : properties.serverFilters)
        if (filter)
            filters.push_back({{"nasIdentifier", filter->nasIdentifier()},
                               {"filter", static_cast<std::int64_t>(filter->filter())}});
    out["serverFilters"] = std::move(filters);
    return out;
}

std::shared_ptr<ZephProperties> LastConnectionStore::decode(const Json& value) {
    if (!value.is_object())
        throw json::DecodeError({}, "not an object");
    auto properties = decodeTarget(json::require(value, "target"),
                                   protocolNamed(json::optString(value, "protocol")));
    // The init functions can yield null, and the lines below write through the pointer, so this
    // check has to come first.
    if (!properties)
        throw json::DecodeError("target", "names no location");
    // The other protocols and the options are optional in the file: a missing protocol stays null
    // and a missing switch is read as false.
    properties->secondaryProtocol = protocolNamed(json::optString(value, "secondaryProtocol"));
    properties->tertiaryProtocol = protocolNamed(json::optString(value, "tertiaryProtocol"));
    properties->useLastSuccessfulDialedProtocol =
        json::optBool(value, "useLastSuccessfulDialedProtocol").value_or(false);
    properties->enableProtocolSwitch = json::optBool(value, "enableProtocolSwitch").value_or(false);
    if (json::has(value, "serverFilters")) {
        for (const auto& item : json::requireObjectArray(value, "serverFilters")) {
            auto filter = ServerFilter::initWithNasIdentifier(
                json::getString(item, "nasIdentifier"), json::getInt64(item, "filter"));
            // One bad filter rejects the whole record. Dropping just that filter could let a
            // reconnect choose a server the user had excluded.
            if (!filter)
                throw json::DecodeError("serverFilters", "an unknown filter");
            properties->serverFilters.push_back(std::move(filter));
        }
    }
    return properties;
}

std::optional<LastConnectionStore::Stored> LastConnectionStore::read() const {
    using Status = platform::SmallFile::Status;
    const auto file = platform::SmallFile::read(file_, maximumFileSize);
    switch (file.status) {
    case Status::read:
        break;
    // No file is the normal state before the first save and after clear, so nothing is printed,
    // unlike in the cases below.
    case Status::missing:
        return std::nullopt;
    case Status::notRegular:
        print(file_, "is not a regular file; it is ignored");
        return std::nullopt;
    case Status::tooLarge:
        print(file_, "is too large; it is ignored");
        return std::nullopt;
    case Status::unreadable:
        print(file_,
              std::string("cannot be read (") + std::strerror(file.error) + "); it is ignored");
        return std::nullopt;
    }
    const std::string& text = file.content;
    try {
        const Json document = json::parse(text);
        if (!document.is_object())
            throw json::DecodeError({}, "not an object");
        // Checked before the account and the properties, so that a file of another format is not
        // interpreted by this version's rules.
        if (json::getInt64(document, "version") != formatVersion)
            throw json::DecodeError("version", "not a version this engine reads");
        return Stored{json::getString(document, "account"),
                      decode(json::require(document, "properties"))};
    } catch (const std::exception& error) {
        // Parse errors and the decode errors thrown above or inside decode all end here, so a
        // damaged file costs only the stored connection.
        print(file_, std::string("is damaged (") + error.what() + "); it is ignored");
        return std::nullopt;
    }
}

std::shared_ptr<const ZephProperties> LastConnectionStore::load(const std::string& account) const {
    auto stored = read();
    // The file holds a single account. Another account's record is left on disk and gives null
    // without a message; it goes when that other account saves or clear runs. The record is
    // decoded before this comparison, so damage is reported whoever owns it.
    if (!stored || stored->account != account)
        return nullptr;
    return stored->properties;
}

void LastConnectionStore::save(const std::string& account, const ZephProperties& properties) const {
    const Json document = {
        {"version", formatVersion}, {"account", account}, {"properties", encode(properties)}};
    // A bare file name has no parent, so the folder step is skipped for it. Otherwise the folder
    // must exist before the replacement, which does not create it.
    if (file_.has_parent_path() && !platform::Paths::ensurePrivateDirectory(file_.parent_path())) {
        print(file_, "cannot be saved: no folder for it");
        return;
    }
    if (auto failure = platform::replaceFileAtomically(file_, json::dump(document), 0600))
        print(file_, "cannot be saved (" + *failure + ")");
}

void LastConnectionStore::clear() const {
    std::error_code ec;
    // The error_code form does not throw, and a file that is already gone sets no error, so
    // clearing twice prints nothing.
    std::filesystem::remove(file_, ec);
    if (ec)
        print(file_, "cannot be removed (" + ec.message() + ")");
}

} // namespace zephsdk
