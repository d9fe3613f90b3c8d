/*
 * Checks how a User record maps its properties onto the defaults database and the keychain, what
 * it posts when the login flag changes, what a logout wipes or keeps, and how member-area links
 * are put together. The records are const and the values live in the shared stores, so what one
 * User writes another reads back. The tests either write through setters and inspect the raw keys,
 * or plant raw keys and read through getters, which pins key spelling and stored form as well as
 * the result. Expectations about absent keys rely on the fixture starting with empty stores.
 */
#include "app/core/User.h"
#include "app/core/URLComponents.h"
#include "platform/crypto/Crypto.h"
#include "tests/app/core/StoreTestSupport.h"

#include <functional>

using namespace storetest;
using platform::DefaultsValue;

namespace {

// Adds nothing to StoreTest; it only gives these tests a suite name of their own.
class UserStore : public StoreTest {};

// Keychain items are named by bundle id, a dot and the property, so item("vpnPassword") ends in
// ".vpnPassword". The "UserPreferences" prefix of the defaults keys is passed to the keychain
// separately, as the first argument of get.
std::string item(const std::string& name) {
    return std::string(bundleId) + "." + name;
}

} // namespace

TEST_F(UserStore, SettersWriteTheirPrefixedKeys) {
    const User user;
    // Pairs a setter call with the key suffix it must write and the value expected under it. The
    // call is kept as a closure so that it runs right before its own check.
    struct Row {
        const char* key;
        std::function<void()> write;
        DefaultsValue stored;
    };
    // Enums are stored as lower-case text, not as numbers. The last row's key differs from its
    // setter's name: the cloud cache flag lives under "readNotificationsFromFirestoreCache", and
    // changing that key would lose values already stored.
    const Row rows[] = {
        {"vpnUsername", [&] { user.setVpnUsername("alice"); }, "alice"},
        {"loginUsername", [&] { user.setLoginUsername("alice@mail"); }, "alice@mail"},
        {"clientId", [&] { user.setClientId(42); }, 42},
        {"uuid", [&] { user.setUuid("u-1"); }, "u-1"},
        {"email", [&] { user.setEmail("a@b.c"); }, "a@b.c"},
        {"status", [&] { user.setStatus(User::Status::Disabled); }, "disabled"},
        {"clientType", [&] { user.setClientType(User::ClientType::trial); }, "trial"},
        {"supportTicketNo", [&] { user.setSupportTicketNo(7); }, 7},
        {"billingCycle", [&] { user.setBillingCycle("monthly"); }, "monthly"},
        {"billingPlan", [&] { user.setBillingPlan("plan"); }, "plan"},
        {"paymentGateway", [&] { user.setPaymentGateway("card"); }, "card"},
        {"recurringGateway", [&] { user.setRecurringGateway(true); }, true},
        {"autoRecurring", [&] { user.setAutoRecurring(1); }, 1},
        {"signUpDate", [&] { user.setSignUpDate("2020-01-02"); }, "2020-01-02"},
        {"expiryDate", [&] { user.setExpiryDate("2030-01-02"); }, "2030-01-02"},
        {"expiryReason", [&] { user.setExpiryReason("unpaid"); }, "unpaid"},
        {"graceDaysRemaining", [&] { user.setGraceDaysRemaining(3); }, 3},
        {"gracePeriod", [&] { user.setGracePeriod(true); }, true},
        {"gracePeriodExpiry", [&] { user.setGracePeriodExpiry(""); }, ""},
        {"desiredOutcomeAchieved", [&] { user.setDesiredOutcomeAchieved(true); }, true},
        {"renewalInvoiceGenerated", [&] { user.setRenewalInvoiceGenerated(true); }, true},
        {"hostingId", [&] { user.setHostingId("h9"); }, "h9"},
        {"readNotificationsFromFirestoreCache",
         [&] { user.setReadNotificationsFromCloudCache(true); }, true},
    };
    for (const auto& row : rows) {
        row.write();
        // Looks at the raw key, not the getter, so a setter and getter that agreed on a wrong key
        // would still fail here.
        EXPECT_EQ(defaults().objectForKey(std::string("UserPreferences.") + row.key), row.stored)
            << row.key;
    }
    // Reading back through a fresh record.
    const User again;
    EXPECT_EQ(again.vpnUsername(), "alice");
    EXPECT_EQ(again.loginUsername(), "alice@mail");
    EXPECT_EQ(again.clientId(), 42);
    EXPECT_EQ(again.uuid(), "u-1");
    // The stored text "disabled" has to decode back to the enum value, the reverse of what the row
    // above checked.
    EXPECT_EQ(again.status(), User::Status::Disabled);
    EXPECT_EQ(again.supportTicketNo(), 7);
    EXPECT_EQ(again.billingCycle(), "monthly");
    EXPECT_EQ(again.paymentGateway(), "card");
    EXPECT_EQ(again.signUpDate(), "2020-01-02");
    EXPECT_EQ(again.expiryReason(), "unpaid");
    EXPECT_EQ(again.graceDaysRemaining(), 3);
    EXPECT_TRUE(again.gracePeriod());
    EXPECT_EQ(again.hostingId(), "h9");

    // Optional texts: none removes the key.
    user.setVpnUsername(std::nullopt);
    user.setLoginUsername(std::nullopt);
    user.setUuid(std::nullopt);
    user.setEmail(std::nullopt);
    user.setSignUpDate(std::nullopt);
    user.setExpiryDate(std::nullopt);
    // The table left an empty text under this key, so the two cases stay apart: "" is stored as a
    // value, while nullopt deletes the key.
    user.setGracePeriodExpiry(std::nullopt);
    for (const auto& name : {"vpnUsername", "loginUsername", "uuid", "email", "signUpDate",
                             "expiryDate", "gracePeriodExpiry"})
        EXPECT_FALSE(defaults().objectForKey(std::string("UserPreferences.") + name)) << name;
}

// Pins what the getters return when their key is missing: nullopt for names and secrets, zero for
// numbers, Unknown for the status and an empty text for most other strings.
TEST_F(UserStore, AnEmptyDatabaseReadsAsTheDefaults) {
    const User user;
    EXPECT_FALSE(user.loggedIn());
    // With no stored time the getter gives a default-constructed Date, so callers get a value here
    // and not an optional.
    EXPECT_EQ(user.loggedInTime(), platform::Date{});
    EXPECT_EQ(user.vpnUsername(), std::nullopt);
    EXPECT_EQ(user.loginUsername(), std::nullopt);
    EXPECT_EQ(user.clientId(), 0);
    EXPECT_EQ(user.uuid(), std::nullopt);
    EXPECT_EQ(user.status(), User::Status::Unknown);
    EXPECT_EQ(user.supportTicketNo(), 0);
    EXPECT_EQ(user.billingCycle(), "");
    EXPECT_EQ(user.paymentGateway(), "");
    // The setter accepts nullopt, yet a missing date reads as an empty text.
    EXPECT_EQ(user.signUpDate(), "");
    EXPECT_EQ(user.expiryReason(), "");
    EXPECT_EQ(user.graceDaysRemaining(), 0);
    EXPECT_FALSE(user.gracePeriod());
    EXPECT_EQ(user.hostingId(), "");
    EXPECT_TRUE(user.activeAddons().empty());
    EXPECT_EQ(user.vpnPassword(), std::nullopt);
    // Has to stay after the reads it judges. rememberMe and readNotificationsFromCloudCache are
    // left out of this test because their first read does write.
    EXPECT_TRUE(defaults().allKeys().empty()) << "plain reads write nothing";
}

// These two getters have a side effect: when the key is missing they store a value, so the number
// and order of the reads matter in this test.
TEST_F(UserStore, FirstReadsOfRememberMeAndTheCloudCacheFlagWriteTheirValue) {
    const User user;
    EXPECT_TRUE(user.rememberMe());
    EXPECT_EQ(defaults().objectForKey("UserPreferences.rememberMe"), DefaultsValue(true));

    // The first read answers true but stores false, so the second read below answers false. The
    // true answer is thus given once for an empty store.
    EXPECT_TRUE(user.readNotificationsFromCloudCache());
    EXPECT_EQ(defaults().objectForKey("UserPreferences.readNotificationsFromFirestoreCache"),
              DefaultsValue(false));
    EXPECT_FALSE(user.readNotificationsFromCloudCache());
    // Once the key exists the getter returns what is stored, so an explicit true comes back as
    // true, also through a new record.
    user.setReadNotificationsFromCloudCache(true);
    EXPECT_TRUE(User().readNotificationsFromCloudCache());

    // A stored false must win over the true given for a missing key; a getter that treated false
    // as absent would fail here.
    defaults().set("UserPreferences.rememberMe", false);
    EXPECT_FALSE(user.rememberMe());
}

// The match covers the whole text and its case: "active" gives Active, while "Active", an empty
// text and the unlisted "suspended" fall back to Unknown.
TEST_F(UserStore, StatusMatchesTheRawTextsExactly) {
    const std::pair<const char*, User::Status> table[] = {
        {"active", User::Status::Active},     {"expired", User::Status::Expired},
        {"disabled", User::Status::Disabled}, {"unknown", User::Status::Unknown},
        {"Active", User::Status::Unknown},    {"", User::Status::Unknown},
        {"suspended", User::Status::Unknown},
    };
    for (const auto& [text, status] : table) {
        // Written straight to the defaults because setStatus takes the enum and so could not
        // produce texts such as "Active" or "suspended".
        defaults().set("UserPreferences.status", text);
        EXPECT_EQ(User().status(), status) << text;
    }
}

TEST_F(UserStore, ConstructionRemovesPlainTextPasswords) {
    defaults().set("UserPreferences.vpnPassword", "secret");
    defaults().set("UserPreferences.loginPassword", "secret2");
    // The removal happens in the constructor, so the keys must be planted before this line. The
    // object is not used any further.
    const User user;
    EXPECT_FALSE(defaults().objectForKey("UserPreferences.vpnPassword"));
    EXPECT_FALSE(defaults().objectForKey("UserPreferences.loginPassword"));
}

TEST_F(UserStore, SecretsLiveOnlyInTheKeychain) {
    const User user;
    user.setVpnPassword("vpn-pw");
    user.setLoginPassword("login-pw");
    user.setCloudToken("cloud-token");
    EXPECT_EQ(keychain->get("UserPreferences", item("vpnPassword")), "vpn-pw");
    EXPECT_EQ(keychain->get("UserPreferences", item("loginPassword")), "login-pw");
    // The token's item is named "firestoreToken", unlike its accessor; another name would no
    // longer find tokens already in the keychain.
    EXPECT_EQ(keychain->get("UserPreferences", item("firestoreToken")), "cloud-token");
    EXPECT_EQ(User().vpnPassword(), "vpn-pw");
    EXPECT_EQ(User().cloudToken(), "cloud-token");
    // Covers the whole database and not just the password keys, so a copy of a secret under some
    // other key would also show up.
    EXPECT_TRUE(defaults().allKeys().empty());

    user.setVpnPassword(std::nullopt);
    // Setting nullopt deletes the item: the keychain answers nullopt, not an empty password.
    EXPECT_EQ(keychain->get("UserPreferences", item("vpnPassword")), std::nullopt);
    EXPECT_EQ(user.vpnPassword(), std::nullopt);
}

TEST_F(UserStore, SettingLoggedInStoresTimeAndNotifiesWithTheFlag) {
    // Created before the first setLoggedIn so that it catches both posts, which are checked in
    // order at the end.
    Recorder recorder(User::loggedInChangedNotification);
    // Planted so that its removal can be seen: logging in drops the key, while setting the flag to
    // false leaves it.
    defaults().set("user.verifiedEmail", true);
    const User user;

    // Setting false still posts a notification, but it stores no login time.
    user.setLoggedIn(false);
    EXPECT_TRUE(defaults().objectForKey("user.verifiedEmail"));
    EXPECT_FALSE(defaults().objectForKey("UserPreferences.loggedInTime"));

    // Taken before the call to give the stored time a lower bound.
    const auto before = std::chrono::system_clock::now();
    user.setLoggedIn(true);
    EXPECT_TRUE(User().loggedIn());
    EXPECT_FALSE(defaults().objectForKey("user.verifiedEmail"));
    const auto stored = defaults().objectForKey("UserPreferences.loggedInTime");
    // Testing stored first keeps the type check from dereferencing an empty result. The time must
    // be stored as a double.
    ASSERT_TRUE(stored && stored->is<double>());
    const auto loggedInTime = user.loggedInTime();
    EXPECT_LE(loggedInTime, std::chrono::system_clock::now());
    // The time is kept in whole seconds, so it can lie before the clock reading. A login at 10.7 s
    // is stored as 10, which is below 10.7 but not below the floored 10.
    EXPECT_GE(loggedInTime, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_EQ(loggedInTime, std::chrono::floor<std::chrono::seconds>(loggedInTime));

    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(recorder.received.size(), 2u);
    // Makes sure the notification carries a bool before the next line dereferences it.
    ASSERT_TRUE(recorder.received[0].objectAs<bool>());
    EXPECT_FALSE(*recorder.received[0].objectAs<bool>());
    ASSERT_TRUE(recorder.received[1].objectAs<bool>());
    EXPECT_TRUE(*recorder.received[1].objectAs<bool>());
}

// Addons are stored as an array with an encoded element for each. An element that cannot be
// decoded is left out on reading and does not spoil the rest.
TEST_F(UserStore, ActiveAddonsRoundTripAndSkipWhatNoLongerDecodes) {
    const User user;
    const std::vector<ActiveAddon> addons = {
        {"dedicated-ip", "Dedicated IP", "2030-01-01", "active"},
        {"port-forwarding", "Ports", "2031-01-01", "active"}};
    user.setActiveAddons(addons);
    EXPECT_EQ(User().activeAddons(), addons);

    auto stored = *defaults().arrayForKey("UserPreferences.activeAddons");
    ASSERT_EQ(stored.size(), 2u);
    // The planted element has only a slug. It goes between the two good ones so that the reader
    // must carry on past it: three elements are stored, and the original two come back in order.
    stored.insert(stored.begin() + 1, DefaultsValue(bytes(R"({"slug":"x"})")));
    defaults().set("UserPreferences.activeAddons", stored);
    EXPECT_EQ(user.activeAddons(), addons);

    // nullopt removes the key instead of storing an empty array.
    user.setActiveAddons(std::nullopt);
    EXPECT_FALSE(defaults().objectForKey("UserPreferences.activeAddons"));
}

namespace {

// Fills the account with values that differ from what a logout leaves, so that a property the wipe
// missed would show. Calling setLoggedIn posts a notification, so a recorder meant to see only the
// logout must be created afterwards.
void fillAccount(const User& user) {
    user.setVpnUsername("alice");
    user.setVpnPassword("vpn-pw");
    user.setLoginUsername("alice@mail");
    user.setLoginPassword("login-pw");
    user.setClientId(77);
    // This key contains the client id set just above. A logout has to work out the key from 77
    // before it resets the id to 0.
    platform::UserDefaults::standard().set("77.vpnAccounts", platform::DefaultsArray{});
    platform::UserDefaults::standard().set("UserPreferences.apiToken", "t");
    user.setUuid("u-1");
    user.setEmail("a@b.c");
    user.setBillingCycle("monthly");
    user.setBillingPlan("plan");
    user.setPaymentGateway("card");
    user.setRecurringGateway(true);
    user.setAutoRecurring(1);
    user.setSignUpDate("2020-01-01");
    user.setExpiryDate("2030-01-01");
    user.setExpiryReason("why");
    user.setGracePeriodExpiry("2030-02-01");
    user.setGraceDaysRemaining(5);
    user.setGracePeriod(true);
    user.setStatus(User::Status::Active);
    user.setClientType(User::ClientType::paid);
    user.setActiveAddons(std::vector<ActiveAddon>{{"a", "b", "c", "d"}});
    user.setCloudToken("cloud");
    // Stored as false because the flag must read true after a logout; leaving true here would
    // prove nothing.
    user.setReadNotificationsFromCloudCache(false);
    user.setSupportTicketNo(9);
    user.setHostingId("h");
    user.setDesiredOutcomeAchieved(true);
    user.setRenewalInvoiceGenerated(true);
    user.setLoggedIn(true);
}

} // namespace

// Runs the same logout with rememberMe true and then false on one database. The second pass
// refills the account, so what the first one left behind does not matter.
TEST_F(UserStore, ClearOnLogoutWipesTheAccountAndKeepsTheLoginOnlyWhenRemembered) {
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "rememberMe true" : "rememberMe false");
        const User user;
        fillAccount(user);
        // Set after fillAccount and before the logout, which reads it to decide whether the login
        // name and password stay.
        defaults().set("UserPreferences.rememberMe", remember);
        const auto loggedInTime = user.loggedInTime();
        // Created after fillAccount so that its setLoggedIn(true) is not counted and only the
        // logout's own post is received.
        Recorder recorder(User::loggedInChangedNotification);

        user.clearOnLogout();

        const User after;
        EXPECT_EQ(after.vpnUsername(), std::nullopt);
        EXPECT_EQ(after.vpnPassword(), std::nullopt);
        // With rememberMe true "alice@mail" survives, with false it is gone. The VPN name and
        // password above go in both cases.
        EXPECT_EQ(after.loginUsername(),
                  remember ? std::optional<std::string>("alice@mail") : std::nullopt);
        EXPECT_EQ(after.loginPassword(),
                  remember ? std::optional<std::string>("login-pw") : std::nullopt);
        // True in the second pass too, so the stored false did not outlive the logout.
        EXPECT_TRUE(after.rememberMe());
        EXPECT_FALSE(defaults().objectForKey("77.vpnAccounts"));
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.apiToken"));
        // From here on raw keys are checked because a logout resets some to a written value and
        // removes others. The clientId getter would return 0 either way.
        EXPECT_EQ(defaults().objectForKey("UserPreferences.clientId"), DefaultsValue(0));
        EXPECT_EQ(after.uuid(), std::nullopt);
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.email"));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.billingCycle"), DefaultsValue(""));
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.billingPlan"));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.paymentGateway"), DefaultsValue(""));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.recurringGateway"),
                  DefaultsValue(false));
        // The reset value is 2, neither 0 nor a missing key; fillAccount had stored 1.
        EXPECT_EQ(defaults().objectForKey("UserPreferences.autoRecurring"), DefaultsValue(2));
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.signUpDate"));
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.expiryDate"));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.expiryReason"), DefaultsValue(""));
        // Reset to an empty text, unlike signUpDate and expiryDate, whose keys are removed.
        EXPECT_EQ(defaults().objectForKey("UserPreferences.gracePeriodExpiry"), DefaultsValue(""));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.graceDaysRemaining"), DefaultsValue(0));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.gracePeriod"), DefaultsValue(false));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.status"), DefaultsValue("unknown"));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.clientType"), DefaultsValue("unknown"));
        EXPECT_FALSE(defaults().objectForKey("UserPreferences.activeAddons"));
        EXPECT_FALSE(after.loggedIn());
        EXPECT_EQ(after.cloudToken(), std::nullopt);
        // This getter can write when its key is missing, so look at the raw key before this line
        // if a check on it is ever added.
        EXPECT_TRUE(after.readNotificationsFromCloudCache());
        // Left as they were.
        EXPECT_EQ(after.loggedInTime(), loggedInTime);
        EXPECT_EQ(after.supportTicketNo(), 9);
        EXPECT_EQ(after.hostingId(), "h");
        EXPECT_EQ(defaults().objectForKey("UserPreferences.desiredOutcomeAchieved"),
                  DefaultsValue(true));
        EXPECT_EQ(defaults().objectForKey("UserPreferences.renewalInvoiceGenerated"),
                  DefaultsValue(true));

        // A logout posts exactly once, with false, however many keys it changes.
        ASSERT_EQ(recorder.received.size(), 1u);
        ASSERT_TRUE(recorder.received[0].objectAs<bool>());
        EXPECT_FALSE(*recorder.received[0].objectAs<bool>());
    }
}

TEST_F(UserStore, MemberAreaURLAddsTheAccountItemsAfterTheDecoration) {
    // The preferred language has to turn up as the locale item of the link.
    defaults().set("AppPreference.preferredLanguageCode", "de");
    const User user;
    const std::string url = user.memberAreaURL(AppLink::renew, "alice", "u-1");

    const auto components = URLComponents::parse(url);
    ASSERT_TRUE(components);
    EXPECT_EQ(components->percentEncodedPath(), "/applinks/renew");
    const auto items = *components->queryItems();
    // Comparing the whole list pins the order as well: version to locale first, then the account
    // items. The token is the MD5 hex of the uuid directly followed by apiSalt.
    const std::vector<URLComponents::QueryItem> expected = {
        {"version", "2.5.0-QA17"},
        {"platform", "mac"},
        {"utm_medium", "apps"},
        {"utm_source", "mac"},
        {"utm_campaign", "2.5.0-QA17"},
        {"theme", "light"},
        {"locale", "de"},
        {"sUsername", "alice"},
        {"uuid", "u-1"},
        {"token", platform::crypto::md5Hex(std::string("u-1") + apiSalt)},
    };
    EXPECT_EQ(items, expected);
}

TEST_F(UserStore, MemberAreaURLWithoutAccountValuesHashesTheSaltAlone) {
    const User user;
    const std::string url =
        user.memberAreaURL(AppLink::dedicatedIpAddonDetails, std::nullopt, std::nullopt, "ticket 5",
                           std::map<std::string, std::string>{{"ref", "a&b"}});
    const auto components = URLComponents::parse(url);
    ASSERT_TRUE(components);
    // The fourth argument, "ticket 5", becomes the last path segment, with its space encoded as
    // %20.
    EXPECT_EQ(components->percentEncodedPath(), "/applinks/addon-details/ticket%205");
    const auto items = *components->queryItems();
    // One item from the link itself, seven of decoration, three for the account and one extra make
    // 12. The test stops on another count because the indexes below depend on it.
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0], (URLComponents::QueryItem{"addon", "dedicated-ip"}));
    EXPECT_EQ(items[1].name, "version");
    // A missing account value keeps its name but has no value, which differs from an empty one:
    // the link reads "&sUsername&uuid" without equals signs.
    EXPECT_EQ(items[8], (URLComponents::QueryItem{"sUsername", std::nullopt}));
    EXPECT_EQ(items[9], (URLComponents::QueryItem{"uuid", std::nullopt}));
    EXPECT_EQ(items[10], (URLComponents::QueryItem{"token", platform::crypto::md5Hex(apiSalt)}));
    EXPECT_EQ(items[11], (URLComponents::QueryItem{"ref", "a&b"}));
    EXPECT_NE(url.find("&sUsername&uuid&token="), std::string::npos) << url;
    // The ampersand inside the value must be encoded, otherwise "a&b" would split into ref=a and a
    // separate item b.
    EXPECT_NE(url.find("ref=a%26b"), std::string::npos) << url;
}
