#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

// Asks the switcher to open (object: none).
inline constexpr const char* showVPNAccountsNotification = "ShowVPNAccountsNotification";
// A switch to another VPN account is complete (object: none).
inline constexpr const char* vpnAccountDidChangeNotification = "VPNAccountDidChangeNotification";

// One VPN account of the signed-in login, as the account switcher lists it.
class VPNAccount {
public:
    VPNAccount() = default;
    VPNAccount(std::string username, std::string status, std::string billingCycle,
               std::string paymentGateway, std::string expiryDate, std::string expiryReason,
               std::string hostingId);

    std::string username;
    std::string status;
    std::string billingCycle;
    std::string paymentGateway;
    std::string expiryDate;
    std::string expiryReason;
    std::string hostingId;
    bool isSelected = false; // the account chosen in the open switcher; never stored

    friend bool operator==(const VPNAccount&, const VPNAccount&) = default;
};

// JSON form: {"username", "status", "billingCycle", "paymentGateway", "expiryDate",
// "expiryReason", "hostingId"}, all strings, all required; `isSelected` is not written and is
// false after reading.
void to_json(nlohmann::json& j, const VPNAccount& account);
void from_json(const nlohmann::json& j, VPNAccount& account);
