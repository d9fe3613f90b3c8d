/*
 * Drives the account models over HTTP against the test service and checks three things: the
 * request sent, the result handed to the completion and what is kept afterwards. A test uses the
 * account server's own reply or sets one for a path through the gateway, then runs the loop until
 * the completion has fired. The signed-in user is not passed along: User and PreservedPreferences
 * objects made on the spot read the same stored state, so changing the user name or client id
 * through one changes what the models see. Two tests need no network and check plain rules for
 * status texts and links.
 */
#include "app/account/AccountStatusLine.h"
#include "app/account/KillDedicatedSessionModel.h"
#include "app/account/ReferAFriendModel.h"
#include "app/account/SetupDevicesModel.h"
#include "app/account/SwitchAccountModel.h"
#include "tests/app/account/AccountTestSupport.h"

using namespace accounttest;
using platform::json::Json;

namespace {

class AccountRequests : public AccountTest {
protected:
    // The local User goes away at the end, but its values stay stored, and the User() objects made
    // later read them. The client id 4242 is the one the account list is filed under.
    void signInAsDemo() {
        User user;
        user.setVpnUsername(devservice::AccountServer::demoSignIn().username);
        user.setUuid("0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
        user.setClientId(4242);
    }
};

} // namespace

TEST_F(AccountRequests, AccountStatusReplacesTheListInServerOrderPerClient) {
    signInAsDemo();
    auto model = std::make_shared<SwitchAccountModel>(networking, PreservedPreferences(), User());
    EXPECT_EQ(model->selectedAccount, VPNAccount());
    // Counts announcements of a changed list. It is 1 after the first good reply and must still be
    // 1 after the incomplete one, which shows that a failure does not touch the list.
    int changes = 0;
    auto observation = model->observeUserAccounts([&] { ++changes; });

    // The server answers B, A: the list keeps that order.
    gateway().setBody("/user/accountstatus", Json{{"vpn_usernames",
                                                   {{{"username", "B"},
                                                     {"status", "suspended"},
                                                     {"expiry_date", "e"},
                                                     {"expiry_reason", "r"},
                                                     {"billing_cycle", "c"},
                                                     {"payment_gateway", "g"},
                                                     {"hosting_id", "hb"}},
                                                    {{"username", "A"},
                                                     {"status", "active"},
                                                     {"expiry_date", ""},
                                                     {"expiry_reason", ""},
                                                     {"billing_cycle", ""},
                                                     {"payment_gateway", ""},
                                                     {"hosting_id", "ha"}}}}});
    // Two layers: the outer optional is empty until the completion runs, the inner one is empty on
    // success. The wait looks at the outer layer, the checks at the inner one.
    std::optional<std::optional<platform::Error>> outcome;
    model->fetchAccountStatus("uuid-x", [&](auto error) { outcome = error; });
    runUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_EQ(changes, 1);
    auto accounts = model->userAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    // The constructor takes billing cycle and payment gateway before expiry date and reason,
    // unlike the JSON above. The distinct values "c", "g", "e" and "r" make two swapped fields
    // visible.
    EXPECT_EQ(accounts[0], VPNAccount("B", "suspended", "c", "g", "e", "r", "hb"));
    EXPECT_EQ(accounts[1].username, "A");
    const Json query = queryOf("/user/accountstatus");
    expectCommonParameters(query);
    EXPECT_EQ(query["uuid"], "uuid-x");

    // Another client id has a list of its own.
    User().setClientId(99);
    EXPECT_TRUE(model->userAccounts().empty());
    // Going back finds both accounts without another fetch, so a change of client id selects a
    // list and does not clear one.
    User().setClientId(4242);
    EXPECT_EQ(model->userAccounts().size(), 2u);

    // A reply that lacks a member fails and keeps the stored list; so does a server error.
    gateway().setBody("/user/accountstatus", Json{{"vpn_usernames", {{{"username", "C"}}}}});
    // Without the reset the wait would end at once on the answer of the previous fetch.
    outcome.reset();
    model->fetchAccountStatus("uuid-x", [&](auto error) { outcome = error; });
    runUntil([&] { return outcome.has_value(); });
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(model->userAccounts().size(), 2u);
    EXPECT_EQ(changes, 1);

    // The account server itself: the demo login's two accounts.
    service.state<devservice::AccountGateway>().setReply(
        "/user/accountstatus", devservice::accountEnvelope(404, "Account not found"));
    outcome.reset();
    model->fetchAccountStatus("nobody", [&](auto error) { outcome = error; });
    runUntil([&] { return outcome.has_value(); });
    ASSERT_TRUE(*outcome);
    // The code and message of the reply's envelope reach the caller as they are.
    EXPECT_EQ((*outcome)->code, 404);
    EXPECT_EQ((*outcome)->message, "Account not found");

    // An empty list replaces the stored one.
    gateway().setBody("/user/accountstatus", Json{{"vpn_usernames", Json::array()}});
    outcome.reset();
    model->fetchAccountStatus("uuid-x", [&](auto error) { outcome = error; });
    runUntil([&] { return outcome.has_value(); });
    // A well-formed empty list counts as a success, unlike the two failures above, which left the
    // two accounts in place.
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_TRUE(model->userAccounts().empty());
}

TEST_F(AccountRequests, AccountStatusFromTheAccountServer) {
    signInAsDemo();
    auto model = std::make_shared<SwitchAccountModel>(networking, PreservedPreferences(), User());
    std::optional<std::optional<platform::Error>> outcome;
    // The uuid is the one signInAsDemo stored; the dereference needs it to be set.
    model->fetchAccountStatus(*User().uuid(), [&](auto error) { outcome = error; });
    runUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(*outcome, std::nullopt);
    const auto accounts = model->userAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].username, "velmora-demo");
    EXPECT_EQ(accounts[1].username, "velmora-second");
    EXPECT_EQ(accounts[1].expiryDate, "2026-06-30");
}

// The text is "Account " plus the status with each word capitalised and the rest in lower case, so
// "on HOLD now" gives "On Hold Now" and an empty status leaves the trailing space. The look
// depends on the exact status: "Expired" gets the same text as "expired", but its look stays
// Unchanged. Only "active" has no text at all.
TEST(AccountStatusLineRules, TextAndLookByExactStatus) {
    using Look = AccountStatusLine::Look;
    const std::pair<const char*, AccountStatusLine> cases[] = {
        {"active", {"", Look::Cleared}},
        {"expired", {"Account Expired", Look::Expired}},
        {"disabled", {"Account Disabled", Look::Disabled}},
        {"unknown", {"Account Unknown", Look::Unchanged}},
        {"suspended", {"Account Suspended", Look::Unchanged}},
        {"Expired", {"Account Expired", Look::Unchanged}},
        {"on HOLD now", {"Account On Hold Now", Look::Unchanged}},
        {"", {"Account ", Look::Unchanged}},
    };
    for (const auto& [status, line] : cases)
        EXPECT_EQ(accountStatusLine(status), line) << status;
}

TEST_F(AccountRequests, KillSessionSendsThePostAndHandsOnTheResult) {
    signInAsDemo();
    const KillDedicatedSessionModel model(networking, User());
    using Result =
        platform::objectstore::Result<KillDedicatedSessionModel::KillDedicatedSessionResponseModel>;
    // Each call has an optional of its own, so the wait cannot end on an earlier answer. The
    // lambda may refer to it because runUntil returns only after the completion has filled it.
    auto kill = [&] {
        std::optional<Result> outcome;
        model.killSession("198.51.100.20", [&](Result r) { outcome.emplace(std::move(r)); });
        runUntil([&] { return outcome.has_value(); });
        return std::move(*outcome);
    };
    auto result = kill();
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().emptyBody, 1);
    const Json body = bodyOf("/user/killsession");
    expectCommonParameters(body);
    EXPECT_EQ(body["username"], "velmora-demo");
    EXPECT_EQ(body["uuid"], "0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
    EXPECT_EQ(body["server_ip"], "198.51.100.20");

    // The members of a successful reply are not checked: a body with nothing but an unknown one
    // still succeeds.
    gateway().setBody("/user/killsession", Json{{"anything", 1}});
    EXPECT_TRUE(kill().ok());
    gateway().setReply("/user/killsession",
                       devservice::accountEnvelope(409, "The session could not be ended."));
    result = kill();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The session could not be ended.");
    // killSession does not track its failure itself. The refused request above plus this one call
    // make exactly one event, so a caller that wants the failure tracked has to make this call.
    KillDedicatedSessionModel::trackKillFailed(result.error());
    KillDedicatedSessionModel::trackPopupViewed();
    const auto failed = events("app_fail_kill_dedicatedip_session");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].properties, (Json{{"reason", "The session could not be ended."}}));
    EXPECT_EQ(events("app_view_kill_dedicatedip_session_popup")[0].properties, Json::object());

    // Signed out: still sent, with empty texts.
    User().clearOnLogout();
    // bodyOf takes the latest request of a path. With the earlier ones cleared, a request that was
    // not sent fails the test and cannot be hidden by the signed-in one.
    service.clearRequests();
    // The result is ignored here; only the body that was sent matters.
    kill();
    EXPECT_EQ(bodyOf("/user/killsession")["username"], "");
    EXPECT_EQ(bodyOf("/user/killsession")["uuid"], "");
}

TEST_F(AccountRequests, ReferAFriendStoresTheLinkPerAccount) {
    signInAsDemo();
    auto model = std::make_shared<ReferAFriendModel>(networking, User(), EventTracker(),
                                                     PreservedPreferences());
    using Result = platform::objectstore::Result<ReferAFriendResponseModel>;
    // Waits for one complete fetch. The link is stored as a side effect of a successful one, which
    // the checks below read back from the preferences.
    auto fetch = [&] {
        std::optional<Result> outcome;
        model->fetchReferralDetails([&](Result r) { outcome.emplace(std::move(r)); });
        runUntil([&] { return outcome.has_value(); });
        return std::move(*outcome);
    };
    auto result = fetch();
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().invitesAvailable, 5);
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/881");
    const Json body = bodyOf("/user/referafriend");
    expectCommonParameters(body);
    EXPECT_EQ(body["username"], "velmora-demo");

    // The second account keeps a link of its own.
    User().setVpnUsername("velmora-second");
    // Checked before the fetch: the link of the first account must not show up for the second one.
    EXPECT_EQ(PreservedPreferences().referralLink(), std::nullopt);
    result = fetch();
    ASSERT_TRUE(result.ok());
    // countText pads to two digits and cuts nothing: 0 gives "00", 7 gives "07", 12 stays "12" and
    // 123 stays "123".
    EXPECT_EQ(ReferAFriendModel::countText(result.value().invitesAvailable), "00");
    EXPECT_EQ(ReferAFriendModel::countText(result.value().invitesSent), "12");
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/882");
    // Only the name changes back, with no fetch between, so the link must come from what was
    // stored for that name.
    User().setVpnUsername("velmora-demo");
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/881");

    // A count that is not an integer fails; the link stays and the failure is tracked.
    gateway().setBody(
        "/user/referafriend",
        Json{{"invites_available", "7"}, {"invites_sent", 1}, {"referral_link", "https://other"}});
    // The count is the text "7", not a number. That refuses the whole reply, so its link is not
    // stored either, although the link itself is a proper text.
    result = fetch();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/881");
    const auto failed = events("app_fail_refer_a_friend_invite");
    // One event for three fetches: the two good ones sent none. Here the model tracks the failure
    // itself, unlike the kill request, where the caller does.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].properties["code"], result.error().code);
    EXPECT_EQ(ReferAFriendModel::countText(7), "07");
    EXPECT_EQ(ReferAFriendModel::countText(123), "123");
    model->trackViewed();
    EXPECT_EQ(events("app_view_refer_a_friend")[0].properties,
              (Json{{"selected_interface_screen", "Dashboard"},
                    {"selected_interface", "Menu button"},
                    {"initiated_by", "User"}}));
}

TEST_F(AccountRequests, SetupDevicesKeepsReplyOrder) {
    const SetupDevicesModel model(networking);
    using Result = platform::objectstore::Result<std::vector<SetupDevicesModel::Devices::Device>>;
    auto fetch = [&] {
        std::optional<Result> outcome;
        model.fetchDevices([&](Result r) { outcome.emplace(std::move(r)); });
        runUntil([&] { return outcome.has_value(); });
        return std::move(*outcome);
    };
    auto result = fetch();
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result.value().size(), 4u);
    EXPECT_EQ(result.value()[0].name, "Windows");
    // The image arrives as Base64 text and is handed on undecoded, so it has to pass the strict
    // decoder.
    EXPECT_TRUE(platform::crypto::base64DecodeStrict(result.value()[0].imageDataDark));
    // The recorded path includes the "/gateway" prefix, which queryOf adds by itself.
    const auto requests = service.requests("GET", "/gateway/device/setupotherdevices");
    ASSERT_FALSE(requests.empty());
    // A GET carries its parameters in the query and leaves the body empty.
    EXPECT_TRUE(requests.back().body.empty());
    const Json query = queryOf("/device/setupotherdevices");
    EXPECT_EQ(query.size(), 6u); // exactly the common parameters
    expectCommonParameters(query);

    // A complete entry with one unknown member, which must not make the reply fail.
    auto entry = [](const char* title) {
        return Json{{"url", std::string("https://x/") + title},
                    {"title", title},
                    {"dark_x2", "ZA=="},
                    {"light_x2", "bA=="},
                    {"extra", 1}};
    };
    // The order C, A, B is not alphabetical, so a list that got sorted on the way would show.
    gateway().setBody("/device/setupotherdevices",
                      Json{{"setup_devices", {entry("C"), entry("A"), entry("B")}}});
    result = fetch();
    ASSERT_TRUE(result.ok());
    std::vector<std::string> names;
    for (const auto& device : result.value())
        names.push_back(device.name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B"}));

    // One entry without its light image fails the whole reply. The complete entry "C" beside it is
    // not handed on alone.
    Json broken = entry("D");
    broken.erase("light_x2");
    gateway().setBody("/device/setupotherdevices", Json{{"setup_devices", {entry("C"), broken}}});
    EXPECT_FALSE(fetch().ok());
    gateway().setBody("/device/setupotherdevices", Json{{"setup_devices", Json::array()}});
    result = fetch();
    // No devices is a valid answer and not an error.
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().empty());
}

// The scheme must be https in either letter case, and the link must be a URL from its first
// character to its last: words before it or a space inside refuse it. A refused link gives an
// empty optional. The other device fields play no part, so they hold fillers.
TEST(SetupDevicesLinks, OnlyAWholeHttpsLinkIsOpenable) {
    const std::pair<const char*, bool> cases[] = {
        {"https://www.velmora.test/setup/windows", true},
        {"HTTPS://www.velmora.test/setup", true},
        {"http://www.velmora.test/setup", false},
        {"file:///etc/passwd", false},
        {"smb://host/share", false},
        {"javascript:alert(1)", false},
        {"see https://www.velmora.test", false},
        {"https://www.velmora.test/a b", false},
        {"", false},
    };
    for (const auto& [link, openable] : cases) {
        const SetupDevicesModel::Devices::Device device{link, "n", "", ""};
        EXPECT_EQ(SetupDevicesModel::openableURL(device).has_value(), openable) << link;
    }
}
