#pragma once

#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/VPNAccount.h"
#include "platform/observable/Observable.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The body of the account-status reply: the login's VPN accounts, in server order.
struct AccountStatusResponseModel {
    struct AccountStatus {
        std::string username;
        std::string status;
        std::string expiryDate;
        std::string expiryReason;
        std::string billingCycle;
        std::string paymentGateway;
        std::string hostingId;
    };
    std::vector<AccountStatus> vpnUsernames;

    static const std::array<std::string_view, 1>& codingKeys();
};
// {"vpn_usernames": [{"username", "status", "expiry_date", "expiry_reason", "billing_cycle",
// "payment_gateway", "hosting_id"}]}, every member a required text.
void from_json(const platform::json::Json& json, AccountStatusResponseModel& reply);

// The model of the account switcher: the stored account list of the login (read anew from the
// per-user settings on every read) and the account chosen in it. Used on the main queue.
class SwitchAccountModel : public std::enable_shared_from_this<SwitchAccountModel> {
public:
    SwitchAccountModel(std::shared_ptr<Networking> networkingManager,
                       PreservedPreferences preference, User userPreference);

    // The stored list, in stored order; every read decodes it again.
    std::vector<VPNAccount> userAccounts() const;
    // Replaces the stored list and tells the observers.
    void setUserAccounts(const std::vector<VPNAccount>& accounts);
    // Runs `observer` after every write of the list.
    [[nodiscard]] platform::Observation observeUserAccounts(std::function<void()> observer);

    // Refreshes the list from the account server ("/user/accountstatus" with the uuid); the
    // completion gets no error on success, or the error (the stored list unchanged).
    void fetchAccountStatus(const std::string& uuid,
                            std::function<void(std::optional<platform::Error>)> completion);

    // The account chosen in the list; an empty account until a row is chosen.
    VPNAccount selectedAccount;
    const User& userPreference() const { return userPreference_; }

private:
    std::shared_ptr<Networking> networkingManager_;
    PreservedPreferences preference_;
    User userPreference_;
    platform::Observable<std::uint64_t> revision_{0};
};
