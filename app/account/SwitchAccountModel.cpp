/*
 * Keeps the user's list of VPN accounts and refreshes it from the account server. The list itself
 * lives in the preferences, while a revision counter in the model tells observers that it was set.
 * A fetch decodes the reply, converts its entries to VPNAccount values and stores them through
 * setUserAccounts, so fetched and directly set lists take the same path.
 */
#include "app/account/SwitchAccountModel.h"

#include "platform/json/Json.h"

namespace pjson = platform::json;

const std::array<std::string_view, 1>& AccountStatusResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"vpn_usernames"};
    return keys;
}

void from_json(const platform::json::Json& json, AccountStatusResponseModel& reply) {
    const auto& list = pjson::requireObjectArray(json, "vpn_usernames");
    reply.vpnUsernames.clear();
    for (const auto& entry : list) {
        // The fields are filled by position and are all read as strings, so this order must follow
        // the reply struct's.
        reply.vpnUsernames.push_back(
            {pjson::getString(entry, "username"), pjson::getString(entry, "status"),
             pjson::getString(entry, "expiry_date"), pjson::getString(entry, "expiry_reason"),
             pjson::getString(entry, "billing_cycle"), pjson::getString(entry, "payment_gateway"),
             pjson::getString(entry, "hosting_id")});
    }
}

SwitchAccountModel::SwitchAccountModel(std::shared_ptr<Networking> networkingManager,
                                       PreservedPreferences preference, User userPreference)
    : networkingManager_(std::move(networkingManager)), preference_(std::move(preference)),
      userPreference_(std::move(userPreference)) {}

std::vector<VPNAccount> SwitchAccountModel::userAccounts() const {
    return preference_.vpnAccounts();
}

void SwitchAccountModel::setUserAccounts(const std::vector<VPNAccount>& accounts) {
    preference_.setVpnAccounts(accounts);
    // The counter moves after the list is stored, so an observer that reads userAccounts() finds
    // the new list. It moves even when the same accounts are set again.
    revision_ = revision_.get() + 1;
}

platform::Observation SwitchAccountModel::observeUserAccounts(std::function<void()> observer) {
    // The revision number is dropped: an observer learns only that the list was set and reads it
    // itself.
    return revision_.observe([observer = std::move(observer)](std::uint64_t) { observer(); });
}

void SwitchAccountModel::fetchAccountStatus(
    const std::string& uuid, std::function<void(std::optional<platform::Error>)> completion) {
    const auto parameters =
        mergeParameters(RequestParameters{{"uuid", uuid}}, ParameterKind::common);
    networkingManager_->request<AccountStatusResponseModel>(
        networkingManager_->makeURL(Endpoint::accountStatus, textParameters(parameters)),
        Endpoint::accountStatus, platform::HttpMethod::Get, std::nullopt,
        [self = shared_from_this(), completion = std::move(completion)](
            platform::objectstore::Result<AccountStatusResponseModel> result) {
            // A failed fetch leaves the stored accounts and the revision as they were.
            if (!result.ok()) {
                completion(result.error());
                return;
            }
            std::vector<VPNAccount> accounts;
            // VPNAccount takes the billing cycle and payment gateway before the expiry fields,
            // unlike the reply entry, so the arguments are not in the reply's order.
            for (const auto& entry : result.value().vpnUsernames)
                accounts.emplace_back(entry.username, entry.status, entry.billingCycle,
                                      entry.paymentGateway, entry.expiryDate, entry.expiryReason,
                                      entry.hostingId);
            // The reply replaces the whole list, so accounts it leaves out are gone and an empty
            // reply empties it. This happens before the completion, which can therefore read the
            // new list.
            self->setUserAccounts(accounts);
            completion(std::nullopt);
        });
}
