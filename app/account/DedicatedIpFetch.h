#pragma once

#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/CountryLookup.h"
#include "app/locations/ZephBPC.h"
#include "platform/json/Json.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The signed-in account's dedicated-IP server: asked of the account server, named after its
// country through the bridge (its host when the bridge has no name), and stored with the
// preferences; a failed request stores its error instead.
class DedicatedIpFetch : public std::enable_shared_from_this<DedicatedIpFetch> {
public:
    // The body of the dedicated-IP reply; all keys required.
    struct DedicatedIPDetail {
        std::string ip;
        std::string host;
        std::string countryISO;
    };
    struct DedicatedIpResponseModel {
        DedicatedIPDetail dedicatedIPDetail;
        static const std::array<std::string_view, 1>& codingKeys();
    };

    DedicatedIpFetch(User user, PreservedPreferences preference,
                     std::shared_ptr<Networking> networking,
                     std::shared_ptr<CountryLookup> zephBPC);

    void fetch();

private:
    void handleReply(platform::objectstore::Result<DedicatedIpResponseModel> result);
    void store(std::shared_ptr<ZephBPC::Server> server, std::optional<std::string> countryName);

    User user_;
    PreservedPreferences preference_;
    std::shared_ptr<Networking> networking_;
    std::shared_ptr<CountryLookup> zephBPC_;
};

void from_json(const platform::json::Json& json, DedicatedIpFetch::DedicatedIpResponseModel& reply);
void to_json(platform::json::Json& json, const DedicatedIpFetch::DedicatedIpResponseModel& reply);
