/*
 * Drives LoginModel from typed credentials to stored user, tracked events and VPN credentials,
 * against an account server and gateway whose replies each test can script. The fixture's signIn
 * validates, logs in and pumps the executor, so a test body reads as a straight sequence. Results
 * are then read back through fresh User and PreservedPreferences objects, which see the same
 * storage the model wrote. Rejections are counted inside the model across attempts, so the order
 * of sign-ins within a test matters. When an e-mail owns several VPN accounts, login stops early
 * and the test finishes the job by fetching a password, storing the credentials and applying the
 * account.
 */
#include "app/account/LoginModel.h"
#include "tests/app/account/AccountTestSupport.h"

using namespace accounttest;
using platform::json::Json;

namespace {

class Login : public AccountTest {
protected:
    // The base set-up runs first because the model is handed the fixture's networking and zeph.
    void SetUp() override {
        AccountTest::SetUp();
        model = makeLoginModel(networking, User(), ErrorSender(), EventTracker(),
                               PreservedPreferences(), zeph);
    }

    // Runs one whole attempt and returns the login error, or nullopt on success. Name and password
    // must pass validate(), so blank input belongs in the validation test, not here.
    std::optional<LoginError> signIn(const std::string& name, const std::string& secret) {
        model->username = name;
        model->password = secret;
        // validate() also writes the trimmed name back into the model, and login() then works with
        // that. EXPECT is used because a GoogleTest ASSERT cannot return from a function with a
        // result.
        EXPECT_TRUE(model->validate()); // as the login screen does first
        // Two levels are needed: the outer optional says that the completion ran, the inner one
        // holds the error. With a single level, a success (nullopt) would look like a login still
        // in progress and the wait would not end on it.
        std::optional<std::optional<LoginError>> outcome;
        model->login([&](std::optional<LoginError> error) { outcome = std::move(error); });
        runUntil([&] { return outcome.has_value(); });
        // Work still queued when the completion runs is finished here, so that assertions after
        // signIn see settled storage and events.
        executor->runUntilIdle();
        // If the wait ends without a completion, the caller gets an ordinary error instead of a
        // read from an empty optional.
        return outcome ? *outcome : LoginError::apiError("no completion");
    }

    // A login of its own with one VPN account, for e-mail sign-in.
    void addSoloLogin() {
        devservice::AccountServer::Login solo;
        solo.email = "solo@velmora.test";
        solo.password = "solo-pass";
        solo.clientId = 77;
        solo.uuid = "uuid-solo";
        solo.cloudToken = "solo-cloud";
        devservice::AccountServer::VpnAccount account;
        account.username = "solo-vpn";
        // The space and the non-ASCII letter show that the text survives encryption and decryption
        // unchanged.
        account.password = "clear VPN pässword";
        account.hostingId = "h-solo";
        // Exactly one account, so login has nothing to ask the user and goes straight on to fetch
        // its password.
        solo.accounts = {account};
        accounts().addLogin(solo);
    }

    // Gives the application and the server the same key, without which a fetched VPN password
    // cannot be decrypted. Call it before any sign-in that has to fetch one.
    void usePasswordKeys() {
        const std::string key = makePrivateKeyBase64();
        writeKeys({{"passwordKeyMac", key}});
        accounts().setPasswordKey(key);
    }

    // Replaces the server's own answer for later logins, so after this call the credentials passed
    // to signIn no longer decide the result.
    void scriptLogin(std::int64_t code, const std::string& message) {
        gateway().setReply("/user/login", devservice::accountEnvelope(code, message, 200));
    }

    std::shared_ptr<LoginModel> model;
};

} // namespace

// The name is trimmed in place even when validation fails: three spaces become an empty string and
// are refused. The password is left as typed, so a single space is valid while an empty or missing
// one is not. A newline is not trimmed, and a missing name stays missing instead of turning into
// an empty string.
TEST_F(Login, ValidateTrimsSpacesAndTabsOnly) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> password;
        bool valid;
        std::optional<std::string> trimmed;
    };
    const Case cases[] = {
        {"  alice \t", "pw", true, "alice"}, {"   ", "pw", false, ""},
        {"bob", " ", true, "bob"},           {"bob", "", false, "bob"},
        {"bob", std::nullopt, false, "bob"}, {std::nullopt, "pw", false, std::nullopt},
        {"\nbob\n", "pw", true, "\nbob\n"},
    };
    for (const auto& c : cases) {
        model->username = c.name;
        model->password = c.password;
        EXPECT_EQ(model->validate(), c.valid) << c.name.value_or("(none)");
        EXPECT_EQ(model->username.get(), c.trimmed);
    }
}

// Codes 1002 and 1003 count as rejections, and each third one becomes InvalidCredentials in place
// of ApiError. Codes 500 and 1111 neither advance nor reset the count: after rejection 3 they pass
// by, and the next 1002 is number 4. The rows therefore depend on their order and on the wrong
// password before them.
TEST_F(Login, FailureTableAndEveryThirdRejection) {
    // The first rejection is the account server's own answer to a wrong password; the others
    // are scripted.
    const auto first = signIn(devservice::AccountServer::demoSignIn().username, "wrong");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), LoginError::Case::ApiError);
    EXPECT_EQ(first->message(), "The user name or password is incorrect.");

    struct Step {
        std::int64_t code;
        LoginError::Case expected;
    };
    const Step steps[] = {
        {1003, LoginError::Case::ApiError},           // rejection 2
        {1002, LoginError::Case::InvalidCredentials}, // 3
        {500, LoginError::Case::ApiError},
        {1111, LoginError::Case::UnableToFetchPassword},
        {1002, LoginError::Case::ApiError},           // 4
        {1003, LoginError::Case::ApiError},           // 5
        {1003, LoginError::Case::InvalidCredentials}, // 6
        {1002, LoginError::Case::ApiError},           // 7
    };
    for (const auto& step : steps) {
        // The code is part of the text, so a message left over from an earlier step cannot satisfy
        // the check.
        const std::string message = "Server says no " + std::to_string(step.code);
        scriptLogin(step.code, message);
        const auto error = signIn("someone@example.com", "pw");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), step.expected) << step.code;
        if (step.expected == LoginError::Case::ApiError) {
            EXPECT_EQ(error->message(), message);
        } else if (step.expected == LoginError::Case::UnableToFetchPassword) {
            // This kind wraps the server's text together with domain and code, while ApiError
            // passes the text through as it came.
            EXPECT_EQ(error->message(), "Error Domain=VelmoraError Code=1111 \"" + message + "\"");
        }
    }

    // A reply that does not decode (an unknown method) is an ApiError too.
    gateway().setBody("/user/login", Json{{"client_id", 1},
                                          {"uuid", "u"},
                                          {"is_migrated", true},
                                          {"method", "phone"},
                                          {"vpn_usernames", Json::array()},
                                          {"token", "t"}});
    // The account list is empty too, yet the result is not NoUsername: decoding fails before the
    // accounts are looked at.
    const auto undecodable = signIn("someone@example.com", "pw");
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->kind(), LoginError::Case::ApiError);

    const auto failed = events("app_login_failed");
    // One event per failed attempt: the wrong password, the eight steps and the undecodable reply
    // make ten, whatever the kind of error.
    ASSERT_EQ(failed.size(), std::size(steps) + 2);
    EXPECT_EQ(failed[0].properties["login_via"], "username");
    EXPECT_EQ(failed[0].properties["reason"], "The user name or password is incorrect.");
    EXPECT_EQ(failed[1].properties["login_via"], "email");
    // The typed e-mail address must not leak into tracking. Searching the dumped JSON finds it
    // under any key, also inside a longer text.
    for (const auto& sent : tracking->events())
        EXPECT_EQ(sent.properties.dump().find("someone@example.com"), std::string::npos);
    EXPECT_FALSE(User().loggedIn());
}

// In a user-name sign-in the typed name and password are the VPN credentials themselves, so no
// password keys are set up here.
TEST_F(Login, UserNameLoginStoresTheAccountAndIdentifiesOnceWithTheNewIds) {
    const auto demo = devservice::AccountServer::demoSignIn();
    // Two rejections first: the success resets the count.
    EXPECT_EQ(signIn(demo.username, "wrong")->kind(), LoginError::Case::ApiError);
    EXPECT_EQ(signIn(demo.username, "wrong")->kind(), LoginError::Case::ApiError);

    // Filled inside the notification, because reading these values after the login could not tell
    // whether they were stored before or after the announcement.
    std::optional<std::int64_t> clientIdAtLogin;
    std::optional<ReportUser> reportUserAtLogin;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        User::loggedInChangedNotification, [&](const platform::Notification& n) {
            // The notification carries the new state as a bool; only the change to logged in is
            // recorded.
            if (*n.objectAs<bool>()) {
                clientIdAtLogin = User().clientId();
                reportUserAtLogin = hub->user;
            }
        });
    // Identities left from set-up and the two rejections are dropped, so the count of one below
    // belongs to the successful login alone.
    tracking->identities.clear();
    hub->user.reset();

    // The padding shows that the trimmed name is what gets sent and stored.
    EXPECT_EQ(signIn("  " + demo.username + "\t", demo.password), std::nullopt);

    const User user;
    EXPECT_TRUE(user.loggedIn());
    EXPECT_EQ(user.vpnUsername(), demo.username);
    EXPECT_EQ(user.vpnPassword(), demo.password);
    EXPECT_EQ(user.clientId(), 4242);
    EXPECT_EQ(user.uuid(), "0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
    EXPECT_EQ(user.status(), User::Status::Active);
    EXPECT_EQ(user.billingCycle(), "Monthly");
    EXPECT_EQ(user.paymentGateway(), "stripe");
    EXPECT_EQ(user.hostingId(), "881");
    EXPECT_EQ(user.cloudToken(), "demo-cloud-token");
    EXPECT_EQ(user.loginUsername(), demo.username); // remembered (rememberMe is on by default)
    EXPECT_EQ(user.loginPassword(), demo.password);
    EXPECT_EQ(defaults().stringForKey(User::key("expiryDate")), "2027-01-31");

    const auto stored = PreservedPreferences().vpnAccounts();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].username, demo.username);
    EXPECT_EQ(stored[1].username, "velmora-second");
    EXPECT_EQ(stored[1].billingCycle, "Annually");

    ASSERT_TRUE(zeph->credential);
    EXPECT_EQ(zeph->credential->username(), demo.username);
    EXPECT_EQ(zeph->credential->password(), demo.password);

    // The ids were stored before the login was announced, and both identities carry them.
    EXPECT_EQ(clientIdAtLogin, 4242);
    // The report user takes the client id as text, whereas the tracker is identified by the
    // hosting id, 881.
    EXPECT_EQ(reportUserAtLogin, (ReportUser{"4242", demo.username}));
    ASSERT_EQ(tracking->identities.size(), 1u);
    EXPECT_EQ(tracking->identities[0].first, "881");
    EXPECT_EQ(tracking->common["username"], demo.username);

    const auto loggedIn = events("app_logged_in");
    ASSERT_EQ(loggedIn.size(), 1u);
    EXPECT_EQ(loggedIn[0].properties["method"], "username");

    // The count started again: the next rejection is an ApiError.
    EXPECT_EQ(signIn(demo.username, "wrong")->kind(), LoginError::Case::ApiError);
    EXPECT_EQ(signIn(demo.username, "wrong")->kind(), LoginError::Case::ApiError);
    // Had the two rejections before the success still counted, the first one after it would have
    // been the third and this result would have come two attempts earlier.
    EXPECT_EQ(signIn(demo.username, "wrong")->kind(), LoginError::Case::InvalidCredentials);

    const Json body = bodyOf("/user/login");
    expectCommonParameters(body);
    EXPECT_EQ(body["username"], demo.username);
}

// The login reply leads to a second request, /user/accountinfo, which names the account and its
// uuid. The encrypted password it returns is decrypted before it reaches User and zeph.
TEST_F(Login, EmailLoginWithOneAccountDecryptsItsVpnPassword) {
    addSoloLogin();
    usePasswordKeys();
    EXPECT_EQ(signIn("solo@velmora.test", "solo-pass"), std::nullopt);

    const User user;
    EXPECT_TRUE(user.loggedIn());
    EXPECT_EQ(user.vpnUsername(), "solo-vpn");
    EXPECT_EQ(user.vpnPassword(), "clear VPN pässword");
    EXPECT_EQ(zeph->credential->password(), "clear VPN pässword");
    const Json query = queryOf("/user/accountinfo");
    expectCommonParameters(query);
    EXPECT_EQ(query["username"], "solo-vpn");
    EXPECT_EQ(query["uuid"], "uuid-solo");
    EXPECT_EQ(events("app_logged_in")[0].properties["method"], "email");
}

TEST_F(Login, EmailLoginPasswordFailures) {
    addSoloLogin();
    // No key on the server: the fetch fails.
    auto error = signIn("solo@velmora.test", "solo-pass");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LoginError::Case::UnableToFetchPassword);
    EXPECT_EQ(error->message(), "The account password cannot be sent now.");
    EXPECT_FALSE(User().loggedIn());
    EXPECT_EQ(User().cloudToken(), "solo-cloud"); // stored before the fetch, kept

    // The server encrypts for another key than the application's.
    writeKeys({{"passwordKeyMac", makePrivateKeyBase64()}});
    accounts().setPasswordKey(makePrivateKeyBase64());
    error = signIn("solo@velmora.test", "solo-pass");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LoginError::Case::UnableToDecryptPassword);
    EXPECT_FALSE(User().loggedIn());

    // Both failures share one event name; code 1 marks a failed fetch and code 2 a failed
    // decryption.
    const auto failed = events("app_fail_fetch_account_info");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].properties["code"], 1);
    EXPECT_EQ(failed[1].properties["code"], 2);
    EXPECT_EQ(failed[1].properties["username"], "solo-vpn");
    EXPECT_EQ(failed[1].properties["login_via"], "email");
}

// MultipleUsernames arrives as an error although the server accepted the sign-in. Ids, status and
// the account list are already stored, because the account switch continues from them, but no VPN
// user name is set and the user is not logged in.
TEST_F(Login, EmailLoginWithSeveralAccountsWaitsForTheSwitcher) {
    const auto demo = devservice::AccountServer::demoEmailSignIn();
    const auto error = signIn(demo.username, demo.password);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LoginError::Case::MultipleUsernames);

    const User user;
    EXPECT_FALSE(user.loggedIn());
    EXPECT_EQ(user.clientId(), 4242);
    EXPECT_EQ(user.uuid(), "0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
    EXPECT_EQ(user.status(), User::Status::Active);
    EXPECT_EQ(user.vpnUsername(), std::nullopt);
    EXPECT_EQ(PreservedPreferences().vpnAccounts().size(), 2u);
    const auto found = events("app_multiple_credentials_found");
    ASSERT_EQ(found.size(), 1u);
    // Comparing the whole object also fails on an extra property, such as the address that was
    // typed.
    EXPECT_EQ(found[0].properties, (Json{{"login_via", "email"}, {"method", "email"}}));
}

// Both outcomes end without a login but have events of their own or none; a not migrated account
// does not count as app_login_failed. Its details carry what the next step needs, and the typed
// fields are emptied.
TEST_F(Login, NotMigratedAndEmptyReplies) {
    auto error = signIn("legacy@velmora.test", "legacy-pass");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LoginError::Case::NotMigrated);
    EXPECT_EQ(error->notMigratedDetails(),
              (LoginError::NotMigratedDetails{"legacy@velmora.test", "velmora-legacy",
                                              "5b1d2f0a-8c3e-4d6f-a1b2-c3d4e5f60718", "email"}));
    EXPECT_EQ(model->username.get(), std::nullopt);
    EXPECT_EQ(model->password.get(), std::nullopt);
    EXPECT_FALSE(User().loggedIn());
    EXPECT_TRUE(events("app_login_failed").empty());

    // No account: NoUsername, even when not migrated.
    gateway().setBody("/user/login", Json{{"client_id", 9},
                                          {"uuid", "u9"},
                                          {"is_migrated", false},
                                          {"method", "username"},
                                          {"vpn_usernames", Json::array()},
                                          {"token", "t"}});
    error = signIn("nobody", "pw");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LoginError::Case::NoUsername);
    const auto notFound = events("app_credentials_not_found");
    ASSERT_EQ(notFound.size(), 1u);
    EXPECT_EQ(notFound[0].properties,
              (Json{{"login_via", "username"}, {"method", "username"}, {"client_id", 9}}));
}

// Follows the switcher's path: a sign-in that ends in MultipleUsernames, a password fetch for the
// chosen account, then storing the credentials and applying the account.
TEST_F(Login, SwitchedAccountIsFetchedAndApplied) {
    usePasswordKeys();
    const auto demo = devservice::AccountServer::demoEmailSignIn();
    ASSERT_EQ(signIn(demo.username, demo.password)->kind(), LoginError::Case::MultipleUsernames);
    auto recommended = storetest::server("rec");
    // Set before the switch so that the check below can see the mark being removed.
    recommended->favorite = true;
    AppPreferences().setRecommendedServer(recommended);

    // The second stored account, velmora-second with hosting id 882, differs from the first one's
    // 881, so a switch that did nothing would be noticed.
    const VPNAccount chosen = PreservedPreferences().vpnAccounts().at(1);
    std::optional<LoginModel::PasswordResult> result;
    // The uuid can be read although nobody is logged in, since the unfinished sign-in stored it.
    // The tracking wrapper passes the result on and adds an event when it is an error.
    model->fetchVpnPassword(chosen.username, *User().uuid(),
                            model->trackAccountPasswordResult(
                                chosen, [&](LoginModel::PasswordResult r) { result = r; }));
    runUntil([&] { return result.has_value(); });
    ASSERT_TRUE(std::holds_alternative<std::string>(*result));
    model->storeVpnCredentials(chosen.username, std::get<std::string>(*result));
    model->applySwitchedAccount(chosen);

    const User user;
    EXPECT_EQ(user.vpnUsername(), "velmora-second");
    EXPECT_EQ(user.vpnPassword(), "second-vpn-pass");
    EXPECT_EQ(user.hostingId(), "882");
    EXPECT_EQ(user.paymentGateway(), "paypal");
    EXPECT_FALSE(AppPreferences().recommendedServer()->favorite);
    EXPECT_EQ(hub->user, (ReportUser{"4242", "velmora-second"}));
    EXPECT_EQ(tracking->identities.back().first, "882");
    EXPECT_EQ(zeph->calls.back(), "updateOnDemandConfiguration");

    // A status text outside the four is stored as unknown.
    VPNAccount odd = chosen;
    odd.status = "suspended";
    model->applySwitchedAccount(odd);
    // The same User object as before shows the new status, so it reads storage on each call and
    // keeps no copy.
    EXPECT_EQ(user.status(), User::Status::Unknown);

    // A failed fetch is tracked with the account's name.
    result.reset();
    model->fetchVpnPassword(
        "nobody", "no-uuid",
        model->trackAccountPasswordResult(VPNAccount("nobody", "active", "", "", "", "", ""),
                                          [&](LoginModel::PasswordResult r) { result = r; }));
    runUntil([&] { return result.has_value(); });
    ASSERT_TRUE(std::holds_alternative<LoginError>(*result));
    const auto failed = events("app_fail_fetch_account_info");
    // A single event, so the successful fetch earlier in the test was not tracked as a failure.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].properties["username"], "nobody");
    EXPECT_EQ(failed[0].properties["method"], "email");
    EXPECT_EQ(failed[0].properties["code"], 1);
}
