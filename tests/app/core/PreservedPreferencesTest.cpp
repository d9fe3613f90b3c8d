/*
 * Exercises the per-user settings through the shared defaults: values go in through a setter and
 * come back through a getter, while the raw entry is checked under its "name.setting" key. The
 * prefix follows what User holds at the time of the call, so a test sets the VPN user name first
 * or works with keys that start with a bare dot. The tests also cover the fallbacks for missing or
 * misshapen entries, the notifications that some setters post, and which entries
 * clearUserPreferences removes.
 */
#include "app/core/AppPreferences.h"
#include "app/core/KeyedArchive.h"
#include "app/core/PreservedPreferences.h"
#include "app/locations/ZephBPC.h"
#include "platform/json/Json.h"
#include "tests/app/core/StoreTestSupport.h"

#include <functional>

using namespace storetest;
using platform::DefaultsValue;
using Prefs = PreservedPreferences;

namespace {

class PerUserSettings : public StoreTest {};

} // namespace

TEST_F(PerUserSettings, KeysFollowTheCurrentVpnUserName) {
    const Prefs prefs;
    prefs.setRecents({server("DE")});
    // With no user name set the prefix is empty, which leaves the key starting with the dot.
    EXPECT_TRUE(defaults().objectForKey(".recents"));

    // The same prefs object is used before and after the switch, which shows that the prefix is
    // worked out on each call and not when the object is made.
    User().setVpnUsername("alice");
    EXPECT_TRUE(prefs.recents().empty()) << "alice has no recents yet";
    prefs.setRecents({server("FR"), server("IT")});
    EXPECT_TRUE(defaults().objectForKey("alice.recents"));
    EXPECT_EQ(ids(Prefs().recents()), (std::vector<std::string>{"FR", "IT"}));

    // Dropping the name leads back to the entry under the bare dot, which alice's write left
    // untouched.
    User().setVpnUsername(std::nullopt);
    EXPECT_EQ(ids(prefs.recents()), (std::vector<std::string>{"DE"}));
}

TEST_F(PerUserSettings, TheAccountListIsKeptUnderTheClientId) {
    const Prefs prefs;
    User().setVpnUsername("alice");
    const std::vector<VPNAccount> accounts = {
        {"alice", "active", "monthly", "card", "2030", "", "h1"}};
    prefs.setVpnAccounts(accounts);
    // Without a client id the prefix is 0; the user name alice plays no part in this key.
    EXPECT_TRUE(defaults().objectForKey("0.vpnAccounts"));
    // The new id moves reads to "31.vpnAccounts", which has not been written yet, so the list
    // reads empty although "0.vpnAccounts" is still stored.
    User().setClientId(31);
    EXPECT_TRUE(prefs.vpnAccounts().empty());
    prefs.setVpnAccounts(accounts);
    EXPECT_TRUE(defaults().objectForKey("31.vpnAccounts"));
    EXPECT_EQ(prefs.vpnAccounts(), accounts);
}

TEST_F(PerUserSettings, FlagsReadTheirDefaultsAndDefaultOnFlagsStoreThem) {
    const Prefs prefs;
    User().setVpnUsername("bob");
    // One flag: its name after the "bob." prefix, its accessors, and the value it reads before
    // anything is stored. The lambdas hold prefs by reference, so the rows must not outlive it.
    struct Row {
        const char* name;
        std::function<bool()> read;
        std::function<void(bool)> write;
        bool defaultOn;
    };
    const Row rows[] = {
        {"allowVPNNotifications", [&] { return prefs.allowVPNNotifications(); },
         [&](bool v) { prefs.setAllowVPNNotifications(v); }, true},
        {"automaticallyCheckForUpdate", [&] { return prefs.automaticallyCheckForUpdate(); },
         [&](bool v) { prefs.setAutomaticallyCheckForUpdate(v); }, true},
        {"automaticProtocol", [&] { return prefs.automaticProtocol(); },
         [&](bool v) { prefs.setAutomaticProtocol(v); }, true},
        {"autoReconnectOnConnectionDrop", [&] { return prefs.autoReconnectOnConnectionDrop(); },
         [&](bool v) { prefs.setAutoReconnectOnConnectionDrop(v); }, true},
        {"connectToFallback", [&] { return prefs.connectToFallback(); },
         [&](bool v) { prefs.setConnectToFallback(v); }, true},
        {"isB2C", [&] { return prefs.isB2C(); }, nullptr, true},
        {"enablePing", [&] { return prefs.enablePing(); }, [&](bool v) { prefs.setEnablePing(v); },
         false},
        {"launchOnStartUp", [&] { return prefs.launchOnStartUp(); },
         [&](bool v) { prefs.setLaunchOnStartUp(v); }, false},
        {"reconnectOnLaunch", [&] { return prefs.reconnectOnLaunch(); },
         [&](bool v) { prefs.setReconnectOnLaunch(v); }, false},
        {"preventSleep", [&] { return prefs.preventSleep(); },
         [&](bool v) { prefs.setPreventSleep(v); }, false},
        {"autoConnectFromSleep", [&] { return prefs.autoConnectFromSleep(); },
         [&](bool v) { prefs.setAutoConnectFromSleep(v); }, false},
        {"enablePersonaliseServer", [&] { return prefs.enablePersonaliseServer(); },
         [&](bool v) { prefs.setEnablePersonaliseServer(v); }, false},
        {"desiredOutcomeAchieved", [&] { return prefs.desiredOutcomeAchieved(); },
         [&](bool v) { prefs.setDesiredOutcomeAchieved(v); }, false},
        {"ratedOnStore", [&] { return prefs.ratedOnStore(); },
         [&](bool v) { prefs.setRatedOnStore(v); }, false},
        {"referredAFriend", [&] { return prefs.referredAFriend(); },
         [&](bool v) { prefs.setReferredAFriend(v); }, false},
        {"onDemandRulesEnabled", [&] { return prefs.onDemandRulesEnabled(); }, nullptr, false},
        {"enableIKS", [&] { return prefs.enableIKS(); }, [&](bool v) { prefs.setEnableIKS(v); },
         false},
        {"passwordChanged", [&] { return prefs.passwordChanged(); },
         [&](bool v) { prefs.setPasswordChanged(v); }, false},
    };
    for (const auto& row : rows) {
        const std::string key = std::string("bob.") + row.name;
        // This read has to come before the look at the raw entry, because reading a default-on
        // flag is what stores true. A default-off flag such as enablePing reads false and leaves
        // no entry behind.
        EXPECT_EQ(row.read(), row.defaultOn) << row.name;
        if (row.defaultOn)
            EXPECT_EQ(defaults().objectForKey(key), DefaultsValue(true)) << row.name;
        else
            EXPECT_FALSE(defaults().objectForKey(key)) << row.name;
        // A std::function made from nullptr is empty and tests false, and calling it would throw.
        // That is how isB2C and onDemandRulesEnabled skip the write half.
        if (row.write) {
            // Writing the opposite of the default makes sure the getter really reads the store:
            // enablePing is set to true and must then read true, allowVPNNotifications is set to
            // false and must read false.
            row.write(!row.defaultOn);
            EXPECT_EQ(defaults().objectForKey(key), DefaultsValue(!row.defaultOn)) << row.name;
            EXPECT_EQ(row.read(), !row.defaultOn) << row.name;
        }
    }
}

TEST_F(PerUserSettings, EnumerationsReadLeniently) {
    const Prefs prefs;
    EXPECT_EQ(prefs.selectedProtocol(), Prefs::VPNProtocol::IPSec);
    // Numbers are planted directly, as the setter could not produce the bad ones. 3 reads as UDP
    // and 1 as IKEv2, while 7 and -1 match no protocol and fall back to IPSec, the same answer as
    // with nothing stored.
    for (const auto& [stored, protocol] :
         {std::pair{3, Prefs::VPNProtocol::UDP}, std::pair{1, Prefs::VPNProtocol::IKEv2},
          std::pair{7, Prefs::VPNProtocol::IPSec}, std::pair{-1, Prefs::VPNProtocol::IPSec}}) {
        defaults().set(".selectedProtocol", stored);
        EXPECT_EQ(prefs.selectedProtocol(), protocol) << stored;
    }
    prefs.setSelectedProtocol(Prefs::VPNProtocol::TCP);
    // The protocol is stored as a number, here 2 for TCP, even though its raw value is a text.
    EXPECT_EQ(defaults().objectForKey(".selectedProtocol"), DefaultsValue(2));

    // Raw values must match exactly. The text for IKEv2 is "IKEV", so the enumerator's own
    // spelling is not accepted.
    EXPECT_EQ(fromRawValue<Prefs::VPNProtocol>("IKEV"), Prefs::VPNProtocol::IKEv2);
    EXPECT_EQ(fromRawValue<Prefs::VPNProtocol>("IKEv2"), std::nullopt);
    EXPECT_EQ(rawValue(Prefs::VPNProtocol::UDP), "UDP");

    EXPECT_EQ(prefs.autoConnectVia(), Prefs::AutoConnectVia::AutoSelect);
    defaults().set(".autoConnectVia", "location");
    // The match is case-sensitive, so "location" is not recognised and reads as AutoSelect, just
    // like a missing entry.
    EXPECT_EQ(prefs.autoConnectVia(), Prefs::AutoConnectVia::AutoSelect);
    prefs.setAutoConnectVia(Prefs::AutoConnectVia::Location);
    EXPECT_EQ(defaults().objectForKey(".autoConnectVia"), DefaultsValue("Location"));
    EXPECT_EQ(prefs.autoConnectVia(), Prefs::AutoConnectVia::Location);

    // Titles are a second set of texts beside the raw values: Location is stored as "Location" but
    // goes by the title "Specific Location". A title in the wrong case, or none, gives AutoSelect.
    EXPECT_EQ(autoConnectViaFromTitle("Specific Location"), Prefs::AutoConnectVia::Location);
    EXPECT_EQ(autoConnectViaFromTitle("specific location"), Prefs::AutoConnectVia::AutoSelect);
    EXPECT_EQ(autoConnectViaFromTitle(std::nullopt), Prefs::AutoConnectVia::AutoSelect);
    EXPECT_EQ(autoConnectViaTitles(),
              (std::vector<std::string>{"Recommended Location", "Recently Connected Location",
                                        "Specific Location"}));
}

TEST_F(PerUserSettings, FirstLoginAnswersTrueOnceAndSurvivesAClear) {
    User().setVpnUsername("carol");
    const Prefs prefs;
    // Reading has a side effect here: the first call answers true and stores the text "FALSE",
    // which makes later calls for carol answer false. A caller that needs the answer twice must
    // keep it.
    EXPECT_TRUE(prefs.firstLogin());
    EXPECT_EQ(defaults().objectForKey("carol.firstLogin"), DefaultsValue("FALSE"));
    EXPECT_FALSE(prefs.firstLogin());
    // firstLogin is not among the cleared settings, so a clear does not make carol a first-time
    // user again.
    prefs.clearUserPreferences();
    EXPECT_FALSE(prefs.firstLogin());
}

TEST_F(PerUserSettings, TestGroupIsDrawnOnceAndUnknownTextsAreRedrawn) {
    const Prefs prefs;
    for (const char* stored : {"", "GroupC", "groupa"}) {
        defaults().set(".userTestGroup", stored);
        // "GroupC" names no group and "groupa" has the wrong case, so this read draws a group and
        // overwrites the text with the group's raw value. The checks compare against the returned
        // group because the draw itself is not predictable.
        const auto group = prefs.userTestGroup();
        EXPECT_EQ(defaults().objectForKey(".userTestGroup"),
                  DefaultsValue(std::string(rawValue(group))));
        EXPECT_EQ(prefs.userTestGroup(), group) << "stable once stored";
    }
    // A known text is taken as it stands and not redrawn.
    defaults().set(".userTestGroup", "GroupB");
    EXPECT_EQ(prefs.userTestGroup(), Prefs::UserTestGroup::GroupB);
}

TEST_F(PerUserSettings, WritesPostTheirNotificationsWithTheirObjects) {
    const Prefs prefs;
    // Created before the writes so that it catches what they post.
    Recorder recorder;
    const std::vector<std::shared_ptr<ZephBPC::Server>> recents = {server("DE"), server("FR")};
    const auto dedicated = server("ded", "NL");

    prefs.setRecents(recents);
    // Favorites are written without a notification, which is why six writes lead to five names
    // below.
    prefs.setFavorites(recents);
    prefs.setDedicatedServer(dedicated);
    prefs.setDedicatedServer(nullptr);
    prefs.setAutomaticProtocol(false);
    prefs.setPasswordChanged(true);

    // The names come in the order of the writes, so the checks below can pick a notification by
    // its position.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{
                                    "RecentsUpdated", "DedicatedIpUpdated", "DedicatedIpUpdated",
                                    "AutomaticProtocolChanged", "PasswordChanged"}));
    const auto& r = recorder.received;
    // The assertion guards the dereference on the next line, which would be undefined on a null
    // pointer. Shared pointers compare by address, so the notification has to carry the same
    // server objects that were given to the setter.
    ASSERT_TRUE(r[0].objectAs<std::vector<std::shared_ptr<ZephBPC::Server>>>());
    EXPECT_EQ(*r[0].objectAs<std::vector<std::shared_ptr<ZephBPC::Server>>>(), recents);
    ASSERT_TRUE(r[1].objectAs<std::shared_ptr<ZephBPC::Server>>());
    EXPECT_EQ(*r[1].objectAs<std::shared_ptr<ZephBPC::Server>>(), dedicated);
    // Removing the dedicated server posts the same name as setting it, but without an object; an
    // observer has to be ready for both.
    EXPECT_FALSE(r[2].object.has_value());
    ASSERT_TRUE(r[3].objectAs<bool>());
    EXPECT_FALSE(*r[3].objectAs<bool>());
    ASSERT_TRUE(r[4].objectAs<bool>());
    EXPECT_TRUE(*r[4].objectAs<bool>());
    for (const auto& n : r)
        EXPECT_TRUE(n.userInfo.empty()) << n.name;
    EXPECT_EQ(prefs.dedicatedServer(), nullptr);
}

TEST_F(PerUserSettings, PasswordChangedRemovesTheUuidOnlyWhenTrue) {
    const Prefs prefs;
    User().setUuid("u-1");
    // False is written first, while the uuid still exists, to show that the write alone does not
    // remove it. Writing true then removes the uuid and stores the flag as well.
    prefs.setPasswordChanged(false);
    EXPECT_EQ(User().uuid(), "u-1");
    prefs.setPasswordChanged(true);
    EXPECT_EQ(User().uuid(), std::nullopt);
    EXPECT_TRUE(prefs.passwordChanged());
}

TEST_F(PerUserSettings, ServerRowsRoundTripAndUnreadableListsReadEmpty) {
    const Prefs prefs;
    auto row = server("7", "DE");
    // These fields are set after server() has built the row, so reading them back shows that they
    // travel through the stored form along with the identifiers.
    row->type = ZephBPC::ServerType::City;
    row->favorite = true;
    row->latency = 41;
    prefs.setAutoConnectServer(row);
    const auto read = prefs.autoConnectServer();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, ZephBPC::ServerType::City);
    EXPECT_TRUE(read->favorite);
    EXPECT_EQ(read->latency, 41);
    // A null server clears the setting, and the getter then answers with a null pointer.
    prefs.setAutoConnectServer(nullptr);
    EXPECT_EQ(prefs.autoConnectServer(), nullptr);

    // Two kinds of damage: an array whose element is text instead of data, and below it a value
    // that is no array at all. Both read as an empty list.
    defaults().set(".recents", platform::DefaultsArray{DefaultsValue("not data")});
    EXPECT_TRUE(prefs.recents().empty());
    defaults().set(".favorites", "not an array");
    EXPECT_TRUE(prefs.favorites().empty());
}

TEST_F(PerUserSettings, OtherValuesRoundTrip) {
    const Prefs prefs;
    EXPECT_EQ(prefs.pingedAt(), std::nullopt);
    const platform::Date at{std::chrono::seconds(1700000000)};
    prefs.setPingedAt(at);
    EXPECT_EQ(prefs.pingedAt(), at);
    // Passing nullopt removes the entry itself, so the getter is back to its unset answer.
    prefs.setPingedAt(std::nullopt);
    EXPECT_FALSE(defaults().objectForKey(".pingedAt"));

    EXPECT_EQ(prefs.referralLink(), std::nullopt);
    prefs.setReferralLink("https://ref.example/x");
    EXPECT_EQ(prefs.referralLink(), "https://ref.example/x");

    EXPECT_EQ(prefs.connectOnDemandMatchDomains(), std::nullopt);
    // The list is planted in the defaults directly, and the getter has to return the texts in the
    // same order.
    defaults().set(".connectOnDemandMatchDomains",
                   platform::DefaultsArray{"a.example", "b.example"});
    EXPECT_EQ(prefs.connectOnDemandMatchDomains(),
              (std::vector<std::string>{"a.example", "b.example"}));
}

TEST_F(PerUserSettings, PersonalisedVerdictsAreArchivedAndQueriedByCode) {
    const Prefs prefs;
    EXPECT_EQ(prefs.personalizeServer(), std::nullopt);
    EXPECT_EQ(prefs.likedServerIdentifiers("US"), std::nullopt);

    // Nullopt does not remove the entry here: it reads back as an empty map, unlike the nullopt
    // seen before any write. The queries by code still answer nullopt, since no location has a
    // list.
    prefs.setPersonalizeServer(std::nullopt);
    EXPECT_EQ(prefs.personalizeServer(), PersonalizeServers{});
    EXPECT_EQ(prefs.likedServerIdentifiers("US"), std::nullopt);
    EXPECT_EQ(prefs.dislikedServerIdentifiers("US"), std::nullopt);

    const PersonalizeServers verdicts = {
        {"US", {{"l1", true}, {"a", false}, {"b", false}}},
        {"DE", {{"d1", true}}},
    };
    prefs.setPersonalizeServer(verdicts);
    EXPECT_EQ(prefs.personalizeServer(), verdicts);
    // Identifiers with a false verdict are joined by commas in stored order. For US that is a and
    // b, giving "a,b", while l1 is left out because it was liked.
    EXPECT_EQ(prefs.dislikedServerIdentifiers("US"), "a,b");
    EXPECT_EQ(prefs.likedServerIdentifiers("US"), "l1");
    // DE has verdicts but no dislikes, so the answer is an empty text; FR has no verdicts, so it
    // is nullopt. Callers can tell the two cases apart.
    EXPECT_EQ(prefs.dislikedServerIdentifiers("DE"), "");
    EXPECT_EQ(prefs.likedServerIdentifiers("FR"), std::nullopt);
    EXPECT_EQ(prefs.likedServerIdentifiers(std::nullopt), std::nullopt);

    // An archive that holds something else reads as nothing and is left in place.
    const nlohmann::json badVerdict = {
        {"$class", "Dictionary"},
        {"entries",
         {{"US", {{{"$class", "PersonalizeServer"}, {"identifier", 5}, {"liked", true}}}}}}};
    // The first archive is well formed but has the number 5 where an identifier text belongs. "{}"
    // is valid JSON without the archive's fields, "garbage" is not JSON, and the last one carries
    // 404 as its $archiver.
    for (const auto& data : std::vector<platform::Data>{
             KeyedArchive::archivedData(badVerdict), bytes("{}"), bytes("garbage"),
             bytes(R"({"$archiver": 404, "$top": {"$class": "Dictionary", "entries": {}}})")}) {
        defaults().set(".personalizeServer", data);
        EXPECT_EQ(prefs.personalizeServer(), std::nullopt);
        EXPECT_TRUE(defaults().objectForKey(".personalizeServer"));
    }
}

TEST_F(PerUserSettings, DedicatedIpErrorIsArchivedWithItsUnderlyingError) {
    const Prefs prefs;
    // The error wraps a second one, so the archive has to keep the chain: code 4002 outside and
    // -1009 within.
    const platform::Error error(
        "VelmoraError", 4002, "No dedicated IP",
        std::make_shared<const platform::Error>("Network", -1009, "offline"));
    prefs.setDedicatedIpApiError(error);
    const auto read = prefs.dedicatedIpApiError();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->domain, "VelmoraError");
    EXPECT_EQ(read->code, 4002);
    EXPECT_EQ(read->message, "No dedicated IP");
    ASSERT_TRUE(read->underlying);
    EXPECT_EQ(read->underlying->code, -1009);

    // An empty JSON array parses but is not an archived error, so it reads as nullopt.
    defaults().set(".dedicatedIpApiError", bytes("[]"));
    EXPECT_EQ(prefs.dedicatedIpApiError(), std::nullopt);
    // In contrast to setPersonalizeServer, nullopt removes the entry here.
    prefs.setDedicatedIpApiError(std::nullopt);
    EXPECT_FALSE(defaults().objectForKey(".dedicatedIpApiError"));
}

TEST_F(PerUserSettings, ClearRemovesTheAccountSettingsAndKeepsTheRest) {
    const User user;
    user.setVpnUsername("dave");
    user.setClientId(55);
    // The value true is enough whatever a setting normally holds, since the test looks at which
    // keys are left. The names include vpnAccounts, so this also plants "dave.vpnAccounts", which
    // is expected to survive.
    for (const auto& name : Prefs::clearedSettingNames())
        defaults().set("dave." + name, true);
    defaults().set("55.vpnAccounts", platform::DefaultsArray{});
    // Settings outside the cleared list. They sit under dave's own prefix, so they survive because
    // of their names and not because of their user.
    const std::vector<std::string> kept = {"pingedAt",
                                           "selectedProtocol",
                                           "firstLogin",
                                           "userTestGroup",
                                           "desiredOutcomeAchieved",
                                           "ratedOnStore",
                                           "referredAFriend",
                                           "passwordChanged",
                                           "dedicatedServer",
                                           "dedicatedIpApiError",
                                           "isB2C",
                                           "referralLink"};
    for (const auto& name : kept)
        defaults().set("dave." + name, true);
    // An entry of another user, to show that the clear is confined to the current one.
    defaults().set("erin.recents", true);
    auto recommended = server("DE", "DE");
    // The recommended server itself outlives the clear but loses its favorite mark, so the mark
    // has to be set beforehand for the later check to mean anything.
    recommended->favorite = true;
    AppPreferences().setRecommendedServer(recommended);

    // Made after the set-up, so that nothing posted by the writes above is counted among the two
    // expected names.
    Recorder recorder;
    Prefs().clearUserPreferences();

    const std::vector<std::string> expectedNames = {"recents",
                                                    "favorites",
                                                    "allowVPNNotifications",
                                                    "connectedServer",
                                                    "launchOnStartUp",
                                                    "reconnectOnLaunch",
                                                    "autoReconnectOnConnectionDrop",
                                                    "onDemandRulesEnabled",
                                                    "connectOnDemandMatchDomains",
                                                    "preventSleep",
                                                    "autoConnectFromSleep",
                                                    "automaticallyCheckForUpdate",
                                                    "enablePing",
                                                    "autoConnectServer",
                                                    "autoConnectVia",
                                                    "automaticProtocol",
                                                    "enablePersonaliseServer",
                                                    "personalizeServer",
                                                    "enableIKS",
                                                    "connectToFallback",
                                                    "vpnAccounts"};
    // Pins both the names and their order. A setting added to the clear or taken out of it fails
    // here until this list is changed too.
    EXPECT_EQ(Prefs::clearedSettingNames(), expectedNames);
    for (const auto& name : expectedNames) {
        if (name != "vpnAccounts") {
            EXPECT_FALSE(defaults().objectForKey("dave." + name)) << name;
        }
    }
    // The account list lives under the client id; that is the one the clear removes.
    EXPECT_FALSE(defaults().objectForKey("55.vpnAccounts"));
    EXPECT_TRUE(defaults().objectForKey("dave.vpnAccounts"));
    for (const auto& name : kept)
        EXPECT_TRUE(defaults().objectForKey("dave." + name)) << name;
    EXPECT_TRUE(defaults().objectForKey("erin.recents"));

    const auto after = AppPreferences().recommendedServer();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->favorite);
    // The recommended server is announced before the general refresh, and the refresh carries no
    // object.
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"ZephRecommendedServerUpdated", "PreferencesRefreshed"}));
    EXPECT_FALSE(recorder.received[1].object.has_value());
}

TEST_F(PerUserSettings, ClearWithoutAUserNameDoesNothing) {
    // With no user name the prefix is empty, so this is the entry that a clear would hit if it
    // went ahead regardless.
    defaults().set(".recents", true);
    AppPreferences().setRecommendedServer(server("DE"));
    // Comparing the whole set of keys catches an entry that was added as well as one that was
    // removed.
    const auto before = defaults().allKeys();
    Recorder recorder;
    Prefs().clearUserPreferences();
    EXPECT_EQ(defaults().allKeys(), before);
    EXPECT_TRUE(recorder.received.empty());
}
