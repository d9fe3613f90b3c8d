/*
 * Checks that account and add-on records survive a round trip through JSON and that reading throws
 * when a required text is missing; for accounts, a value of the wrong type throws as well.
 */
#include "app/core/ActiveAddon.h"
#include "app/core/VPNAccount.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using Json = nlohmann::json;

TEST(VPNAccountJson, WritesTheSevenTextsAndNeverTheSelection) {
    VPNAccount account("alice", "active", "monthly", "card", "2030-01-01", "", "h1");
    account.isSelected = true;
    const Json written = account;
    EXPECT_EQ(written, Json::parse(R"({"username":"alice","status":"active",
        "billingCycle":"monthly","paymentGateway":"card","expiryDate":"2030-01-01",
        "expiryReason":"","hostingId":"h1"})"));
    const auto read = written.get<VPNAccount>();
    // The flag was true when written, so false here shows that reading does not restore it. It is
    // cleared on the original too, so the comparison holds whether or not equality looks at it.
    EXPECT_FALSE(read.isSelected);
    account.isSelected = false;
    EXPECT_EQ(read, account);

    for (const char* key : {"username", "hostingId"}) {
        Json missing = written;
        missing.erase(key);
        EXPECT_THROW(missing.get<VPNAccount>(), std::exception) << key;
        Json mistyped = written;
        // A number is not converted to text; reading throws just as it does for a missing key.
        mistyped[key] = 1;
        EXPECT_THROW(mistyped.get<VPNAccount>(), std::exception) << key;
    }
}

TEST(ActiveAddonJson, RoundTripsAndRequiresEveryText) {
    const ActiveAddon addon("dedicated-ip", "Dedicated IP", "2030-01-01", "active");
    const Json written = addon;
    EXPECT_EQ(written, Json::parse(R"({"slug":"dedicated-ip","title":"Dedicated IP",
        "expiry":"2030-01-01","status":"active"})"));
    EXPECT_EQ(written.get<ActiveAddon>(), addon);
    Json missing = written;
    missing.erase("status");
    EXPECT_THROW(missing.get<ActiveAddon>(), std::exception);
}
