#pragma once

#include "frameworks/ZephSDK/ZephProperties.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zephsdk {

// The engine's last connection kept between runs, for one account: the properties of the last
// connect it accepted, so that a reconnect after a restart dials them again. The file holds the
// target (a country's slug and name, a city's id, name and country, a dedicated host name or the
// smart-connect tags), the protocols by name, the protocol options and the server filters; no
// credential, no protocol configuration and no data centre, which the engine looks up again when
// it dials. The account is kept as a hash of its user name. The file is the user's alone (0600)
// and replaced in one step. Only a regular file of at most 64 KiB is read: a link, a named pipe or
// a folder in its place is ignored (without following or waiting on it, a line says so), and
// the next save puts the file in the place of a link or a pipe.
class LastConnectionStore {
public:
    // `LastConnection.json` in the engine's folder of the application's config folder.
    static std::filesystem::path defaultFile();

    explicit LastConnectionStore(std::filesystem::path file);

    // The account key stored with the properties: a hash of the user name.
    static std::string accountKey(const std::string& username);

    // The properties stored for `account`; nothing when none are stored, when the file is another
    // account's, or when it cannot be read or decoded (a line says so).
    std::shared_ptr<const ZephProperties> load(const std::string& account) const;
    // Replaces the file; a failure is printed and changes nothing else.
    void save(const std::string& account, const ZephProperties& properties) const;
    // Removes the file, if any.
    void clear() const;

    // The file's form of the properties, and back (throws platform::json::DecodeError).
    static nlohmann::json encode(const ZephProperties& properties);
    static std::shared_ptr<ZephProperties> decode(const nlohmann::json& value);

    const std::filesystem::path& file() const { return file_; }

private:
    struct Stored {
        std::string account;
        std::shared_ptr<ZephProperties> properties;
    };
    // Nothing when there is no file; anything else that cannot be read or decoded is printed.
    std::optional<Stored> read() const;

    std::filesystem::path file_;
};

} // namespace zephsdk
