/*
 * Turns a VPN account into JSON and back through the two free functions that nlohmann::json finds
 * by argument-dependent lookup. Both use the same seven keys, so a key changed on one side must be
 * changed on the other or stored accounts stop reading back.
 */
#include "app/core/VPNAccount.h"

#include "platform/json/Json.h"

namespace json = platform::json;

VPNAccount::VPNAccount(std::string username, std::string status, std::string billingCycle,
                       std::string paymentGateway, std::string expiryDate, std::string expiryReason,
                       std::string hostingId)
    : username(std::move(username)), status(std::move(status)),
      billingCycle(std::move(billingCycle)), paymentGateway(std::move(paymentGateway)),
      expiryDate(std::move(expiryDate)), expiryReason(std::move(expiryReason)),
      hostingId(std::move(hostingId)) {}

void to_json(nlohmann::json& j, const VPNAccount& account) {
    j = {{"username", account.username},         {"status", account.status},
         {"billingCycle", account.billingCycle}, {"paymentGateway", account.paymentGateway},
         {"expiryDate", account.expiryDate},     {"expiryReason", account.expiryReason},
         {"hostingId", account.hostingId}};
}

// Builds a whole new account before assigning it, so a read that throws leaves the target as it
// was. The constructor does not take isSelected, which therefore returns to false.
void from_json(const nlohmann::json& j, VPNAccount& account) {
    account = VPNAccount(json::getString(j, "username"), json::getString(j, "status"),
                         json::getString(j, "billingCycle"), json::getString(j, "paymentGateway"),
                         json::getString(j, "expiryDate"), json::getString(j, "expiryReason"),
                         json::getString(j, "hostingId"));
}
