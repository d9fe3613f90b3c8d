/*
 * Writes values through three preference stores, drops the shared defaults object, and reads them
 * back through new store objects. The stores keep their data in the shared defaults rather than in
 * themselves, which is why const objects can be written to. The reset between the two halves is
 * essential: without it the reads could be answered from memory and would prove nothing about the
 * file.
 */
#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "tests/app/core/StoreTestSupport.h"

using namespace storetest;

namespace {
class Persistence : public StoreTest {};
} // namespace

// Everything the stores write is in the database file: a reopened database reads it all back.
TEST_F(Persistence, StoresReadTheirValuesBackFromAReopenedDatabase) {
    {
        const User user;
        // The name also serves as a key prefix for a per-user setting, as the last check shows.
        user.setVpnUsername("alice");
        user.setClientId(8);
        user.setLoggedIn(true);
        user.setStatus(User::Status::Expired);
        user.setActiveAddons(std::vector<ActiveAddon>{{"a", "b", "c", "d"}});
        const AppPreferences app;
        app.setRecommendedServer(server("DE", "DE"));
        app.setHideFromDock(true);
        app.setAnalyticsConnectedProperties({{"protocol", "UDP"}});
        const PreservedPreferences prefs;
        prefs.setRecents({server("FR"), server("IT")});
        prefs.setEnableIKS(true);
        prefs.setSelectedProtocol(PreservedPreferences::VPNProtocol::TCP);
        prefs.setVpnAccounts({{"alice", "active", "", "", "", "", ""}});
        prefs.setPersonalizeServer(PersonalizeServers{{"US", {{"n1", true}}}});
        EXPECT_TRUE(prefs.automaticProtocol());
    }
    // Comes after the block, so the objects that did the writing are already gone.
    platform::UserDefaults::resetStandardForTesting();

    const User user;
    EXPECT_EQ(user.vpnUsername(), "alice");
    EXPECT_EQ(user.clientId(), 8);
    EXPECT_TRUE(user.loggedIn());
    EXPECT_EQ(user.status(), User::Status::Expired);
    EXPECT_EQ(user.activeAddons().size(), 1u);
    const AppPreferences app;
    EXPECT_EQ(app.recommendedServer()->id, "DE");
    EXPECT_TRUE(app.hideFromDock());
    EXPECT_EQ(app.analyticsConnectedProperties().at("protocol"), platform::DefaultsValue("UDP"));
    const PreservedPreferences prefs;
    EXPECT_EQ(ids(prefs.recents()), (std::vector<std::string>{"FR", "IT"}));
    EXPECT_TRUE(prefs.enableIKS());
    EXPECT_EQ(prefs.selectedProtocol(), PreservedPreferences::VPNProtocol::TCP);
    EXPECT_EQ(prefs.vpnAccounts().size(), 1u);
    // The one server marked true under US comes back as plain text, its identifier alone.
    EXPECT_EQ(prefs.likedServerIdentifiers("US"), "n1");
    // Looks at the raw key to pin its form, user name, dot, setting. No setter for it is called
    // above, yet true is stored.
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("alice.automaticProtocol"),
              platform::DefaultsValue(true));
}
