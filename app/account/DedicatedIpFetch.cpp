/*
 * Asks the account server for the dedicated IP, builds a server entry from the reply and saves it
 * in the preferences. The path is fetch(), handleReply(), an optional country-name lookup, then
 * store(). Both asynchronous steps hold the object itself, so a caller may drop its reference
 * after fetch(). The preferences receive either a server with the error cleared, or an error.
 */
#include "app/account/DedicatedIpFetch.h"

#include "app/account/AccountParameters.h"
#include "app/locations/ZephBPC.h"

namespace pjson = platform::json;

const std::array<std::string_view, 1>& DedicatedIpFetch::DedicatedIpResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"dedicated_ip_detail"};
    return keys;
}

void from_json(const platform::json::Json& json,
               DedicatedIpFetch::DedicatedIpResponseModel& reply) {
    // The three texts sit one level down, inside the detail object, not at the top of the body.
    const auto& detail = pjson::require(json, "dedicated_ip_detail");
    reply.dedicatedIPDetail = {pjson::getString(detail, "ip"), pjson::getString(detail, "host"),
                               pjson::getString(detail, "country_iso")};
}

void to_json(platform::json::Json& json, const DedicatedIpFetch::DedicatedIpResponseModel& reply) {
    json = {{"dedicated_ip_detail",
             {{"ip", reply.dedicatedIPDetail.ip},
              {"host", reply.dedicatedIPDetail.host},
              {"country_iso", reply.dedicatedIPDetail.countryISO}}}};
}

DedicatedIpFetch::DedicatedIpFetch(User user, PreservedPreferences preference,
                                   std::shared_ptr<Networking> networking,
                                   std::shared_ptr<CountryLookup> zephBPC)
    : user_(std::move(user)), preference_(std::move(preference)),
      networking_(std::move(networking)), zephBPC_(std::move(zephBPC)) {}

void DedicatedIpFetch::fetch() {
    // A GET without a body: the account parameters travel in the URL.
    networking_->request<DedicatedIpResponseModel>(
        networking_->makeURL(Endpoint::dedicatedIpDetail, textParameters(accountParameters(user_))),
        Endpoint::dedicatedIpDetail, platform::HttpMethod::Get, std::nullopt,
        [self = shared_from_this()](platform::objectstore::Result<DedicatedIpResponseModel> r) {
            self->handleReply(std::move(r));
        });
}

void DedicatedIpFetch::handleReply(platform::objectstore::Result<DedicatedIpResponseModel> result) {
    if (!result.ok()) {
        // Only the error is written; a server stored by an earlier fetch stays as it was.
        preference_.setDedicatedIpApiError(result.error());
        return;
    }
    const auto& detail = result.value().dedicatedIPDetail;
    // The name is not final yet: store() sets it before the server is saved.
    auto server = std::make_shared<ZephBPC::Server>(
        detail.countryISO, detail.host, ZephBPC::ServerType::DedicatedIp, detail.countryISO);
    server->ip = detail.ip;
    server->host = detail.host;
    if (!zephBPC_) {
        store(server, std::nullopt);
        return;
    }
    // The callback shares this same server object, so the ip and host set above are still there
    // when store() names it.
    zephBPC_->getCountryName(server,
                             [self = shared_from_this(), server](std::optional<std::string> name) {
                                 self->store(server, std::move(name));
                             });
}

void DedicatedIpFetch::store(std::shared_ptr<ZephBPC::Server> server,
                             std::optional<std::string> countryName) {
    // The country name "Germany" becomes the server's name; both no answer and an empty text fall
    // back to the host, so an empty lookup result is not used as the name.
    server->name = countryName && !countryName->empty() ? *countryName : server->host;
    preference_.setDedicatedServer(server);
    // Clears the error of an earlier failed fetch, which would otherwise stay beside the new
    // server.
    preference_.setDedicatedIpApiError(std::nullopt);
}
