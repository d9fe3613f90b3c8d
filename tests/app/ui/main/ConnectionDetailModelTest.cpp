/*
 * Exercises ConnectionDetailModel without a view: traffic numbers and units, the port forwarding
 * status, the expanding card and the add-on buttons. The fixture replaces the model's port
 * forwarding request with a closure that stores the completion, so a test decides when a reply
 * arrives and what it holds. Results are read back from the model's observable properties, the
 * recorded tracking events and the collected open notices. Deferred work runs when a test drives
 * the executor, either until it is idle or by advancing its time.
 */
#include "app/ui/main/ConnectionDetailModel.h"

#include "app/connection/DataTransmission.h"
#include "app/locations/ZephBPC.h"
#include "tests/app/ui/main/DashboardTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace std::chrono_literals;
using Kind = ConnectionDetailModel::PortForwardingResult::Kind;
using Json = platform::json::Json;

// gtest builds a new fixture object for each test, so the recorded requests and notices start out
// empty every time.
class ConnectionDetailModelTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        // The base goes first because the model is constructed from its zeph object.
        DashboardTest::SetUp();
        model = std::make_unique<ConnectionDetailModel>(zeph, EventTracker());
        // The completion is kept instead of being answered, which leaves the model in its loading
        // state until a test calls the stored function.
        model->sendPortForwardingRequest = [this](auto completion) {
            requests.push_back(std::move(completion));
        };
        opened = platform::NotificationCenter::defaultCenter().addObserver(
            ConnectionDetailModel::connectionDetailOpenNotification,
            [this](const platform::Notification& n) {
                // A notice whose object is not a bool yields null here and is not recorded.
                if (const auto* open = n.objectAs<bool>())
                    openNotices.push_back(*open);
            });
    }
    void TearDown() override {
        // The model is destroyed while the base fixture it was built on is still set up.
        model.reset();
        DashboardTest::TearDown();
    }
    // Runs a body through the real JSON decoding and turns a thrown DecodeError into an error
    // result with code -1. The negative code matters: the table of replies below expects notLoaded
    // for it, where the positive code 500 gives loadFailed.
    static platform::objectstore::Result<PortForwardingResponseModel> decoded(const Json& body) {
        try {
            return body.get<PortForwardingResponseModel>();
        } catch (const platform::json::DecodeError& error) {
            return platform::Error("VelmoraError", -1, error.what());
        }
    }
    // Builds a complete body, so a test that wants a decoding failure has to remove a key or pass
    // a status the decoder rejects.
    static Json reply(const std::string& status, bool open, bool block, std::string ports = "") {
        return {{"open_all_ports", open}, {"block_all_ports", block},
                {"block_all_ports_except", false}, {"ports", ports},
                {"status", status}, {"expiry_date", "2027-01-01"}};
    }

    std::unique_ptr<ConnectionDetailModel> model;
    // Completions in the order the model asked for them; index 0 belongs to the request made by
    // viewDidLoad.
    std::vector<std::function<void(ConnectionDetailModel::PortForwardingReply)>> requests;
    std::vector<bool> openNotices;
    platform::ObserverToken opened;
};

TEST_F(ConnectionDetailModelTest, TrafficCountsTakeTheirUnitBy1024) {
    // The unit moves up exactly at 1024, so 1023 stays in bps while 1024 becomes 1 Kbps. 1'572'864
    // is 1.5 * 1024 * 1024, hence 1.5 Mbps, and the odd 12345 on top of 1.5 Gbps disappears in the
    // rounding.
    const std::vector<std::tuple<std::uint64_t, std::string, std::string>> cases = {
        {0, "0", "bps"},
        {1023, "1023", "bps"},
        {1024, "1", "Kbps"},
        {1'572'864, "1.5", "Mbps"},
        {1u << 30, "1", "Gbps"},
        {(1ull << 30) * 3 / 2 + 12345, "1.5", "Gbps"},
        {1'049'000, "1", "Mbps"}, // 1.0004 rounds to two fraction digits
    };
    for (const auto& [count, number, unit] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ConnectionDetailModel::trafficText(count), std::pair(number, unit));
    }

    // A report posted on the engine's thread reaches the panel on the main executor.
    model->viewDidLoad();
    // The join guarantees that the post has returned before the next check, so the old unit seen
    // there means the update is still queued and not that the thread was late.
    std::thread([] {
        platform::NotificationCenter::defaultCenter().post(
            notificationName(ZephNotificationName::transmittedPackets),
            DataTransmission{1024, 1'572'864});
    }).join();
    EXPECT_EQ(model->dataInUnit.get(), "Mbps");
    executor->runUntilIdle();
    // The first field of the report feeds the incoming side and the second the outgoing side, each
    // with a unit of its own.
    EXPECT_EQ(model->dataIn.get(), "1");
    EXPECT_EQ(model->dataInUnit.get(), "Kbps");
    EXPECT_EQ(model->dataOut.get(), "1.5");
    EXPECT_EQ(model->dataOutUnit.get(), "Mbps");
}

TEST_F(ConnectionDetailModelTest, TrafficNumbersUseTheLocalesNotation) {
    // The process's C locale follows the user's, as the application sets it at start.
    struct Case {
        QLocale::Language language;
        const char* cLocale;
        std::uint64_t count;
        const char* number;
    };
    // The French rows run under the C locale "C" and still expect a comma, so the separator has to
    // come from QLocale's default. The German rows add a C locale with a decimal comma, which must
    // not disturb the result. 1'289'748 / 1'048'576 is just under 1.23 and rounds to it.
    const Case cases[] = {
        {QLocale::English, "C", 1023, "1023"}, // no group separator
        {QLocale::English, "C", 1'572'864, "1.5"},
        {QLocale::English, "C", 1'289'748, "1.23"},
        {QLocale::German, "de_DE.utf8", 1023, "1023"},
        {QLocale::German, "de_DE.utf8", 1024, "1"},
        {QLocale::German, "de_DE.utf8", 1'572'864, "1,5"},
        {QLocale::German, "de_DE.utf8", 1'049'000, "1"},
        {QLocale::French, "C", 1023, "1023"},
        {QLocale::French, "C", 1'572'864, "1,5"},
        {QLocale::French, "C", 1'289'748, "1,23"},
    };
    // A null locale only queries the current setting. The result is copied into a string because
    // later setlocale calls may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const QLocale savedLocale;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cLocale) + " " + std::to_string(c.count));
        // A failed setlocale returns null and leaves the locale as it was, so skipping the row
        // needs no cleanup.
        if (!std::setlocale(LC_NUMERIC, c.cLocale))
            continue; // that C locale is not installed here
        QLocale::setDefault(QLocale(c.language));
        // EXPECT rather than ASSERT lets the test go on after a mismatch and reach the lines that
        // restore both process-wide locales.
        EXPECT_EQ(ConnectionDetailModel::trafficText(c.count).first, c.number);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(ConnectionDetailModel::numberText(2.04), "2.04");
    // Rounded to two digits this is 0.00, and the trailing zeros are dropped together with the
    // separator.
    EXPECT_EQ(ConnectionDetailModel::numberText(0.001), "0");
    QLocale::setDefault(savedLocale);
}

TEST_F(ConnectionDetailModelTest, TheNumbersRollUpFor0Point6Seconds) {
    model->viewWillAppear();
    // One step takes 50 ms, so 0.6 seconds hold twelve of them. The first step shows a twelfth of
    // the final 2.04, which is 0.17.
    executor->advance(50ms);
    EXPECT_EQ(model->dataIn.get(), "0.17");
    EXPECT_EQ(model->dataOut.get(), "0.07");
    executor->advance(2s);
    // Eleven or twelve steps, then the numbers stay.
    EXPECT_TRUE(model->dataIn.get() == "2.04" || model->dataIn.get() == "1.87") << model->dataIn.get();
    const auto last = model->dataIn.get();
    // Another second without a change shows that the stepping has ended.
    executor->advance(1s);
    EXPECT_EQ(model->dataIn.get(), last);
    EXPECT_EQ(model->dataInUnit.get(), "Mbps");
}

TEST_F(ConnectionDetailModelTest, PortForwardingRepliesAndErrors) {
    struct Case {
        std::string name;
        platform::objectstore::Result<PortForwardingResponseModel> reply;
        Kind kind;
        std::string ports;
        std::string event;
    };
    // Without this key decoding throws, so the case reaches the model as an error with code -1.
    Json missingExpiry = reply("active", true, false);
    missingExpiry.erase("expiry_date");
    // The open flag wins when both flags are set, and a list is reported even if it is empty. The
    // event and the kind are chosen separately: an expired policy fails to load yet is tracked as
    // a view, while code 500 gives the same kind with the failure event. Negative codes lead to
    // notLoaded.
    const std::vector<Case> cases = {
        {"active, all open", decoded(reply("active", true, false)), Kind::openedAll, "", "app_view_firewall_policies"},
        {"both flags", decoded(reply("active", true, true)), Kind::openedAll, "", "app_view_firewall_policies"},
        {"all blocked", decoded(reply("active", false, true)), Kind::blockedAll, "", "app_view_firewall_policies"},
        {"port list", decoded(reply("active", false, false, "80, 443")), Kind::portList, "80, 443", "app_view_firewall_policies"},
        {"empty list", decoded(reply("active", false, false)), Kind::portList, "", "app_view_firewall_policies"},
        {"expired", decoded(reply("expired", true, false)), Kind::loadFailed, "", "app_view_firewall_policies"},
        {"unknown status", decoded(reply("paused", true, false)), Kind::notLoaded, "", "app_fail_get_firewall_policies"},
        {"missing expiry", decoded(missingExpiry), Kind::notLoaded, "", "app_fail_get_firewall_policies"},
        {"transport error", platform::Error("VelmoraError", -1009, "offline"), Kind::notLoaded, "", "app_fail_get_firewall_policies"},
        {"server error", platform::Error("VelmoraError", 500, "busy"), Kind::loadFailed, "", "app_fail_get_firewall_policies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events of the previous case are dropped, so that the check below can demand exactly one.
        tracking->sent.clear();
        EXPECT_EQ(model->portForwardingResult(c.reply),
                  (ConnectionDetailModel::PortForwardingResult{c.kind, c.ports}));
        // ASSERT guards the index 0 used for the error code below.
        ASSERT_EQ(eventNames(), std::vector<std::string>{c.event});
        if (!c.reply.ok()) {
            EXPECT_EQ(events(c.event)[0]["api_error_code"], c.reply.error().code);
        }
    }

    // One request at the start and one per retry, each with its spinner.
    model->viewDidLoad();
    // The size has to hold before requests[0] is called, hence ASSERT.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(model->loadingPortForwardingStatus.get());
    // Calling the stored completion plays the reply; text and spinner are checked at once, without
    // running the executor.
    requests[0](decoded(reply("active", false, false, "8080")));
    EXPECT_EQ(model->portForwardingStatus.get(), "8080");
    EXPECT_FALSE(model->loadingPortForwardingStatus.get());
    // The retry is left unanswered, so its spinner stays on.
    model->retryButton();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(model->loadingPortForwardingStatus.get());
    EXPECT_EQ(eventNames().back(), "app_click_retry_firewall_policies");

    // A negative code stops the spinner and keeps an earlier text, marked as not updated.
    model->applyPortForwardingResult({Kind::blockedAll, {}});
    EXPECT_EQ(model->portForwardingStatus.get(), t("connection.details.port.forwarding.all.blocked"));
    EXPECT_TRUE(model->portForwardingStatusUpdated.get());
    // Switched on by hand so that the false below can only come from applying the result.
    model->loadingPortForwardingStatus = true;
    model->applyPortForwardingResult({Kind::notLoaded, {}});
    EXPECT_FALSE(model->loadingPortForwardingStatus.get());
    EXPECT_FALSE(model->portForwardingStatusUpdated.get());
    EXPECT_EQ(model->portForwardingStatus.get(), t("connection.details.port.forwarding.all.blocked"));
}

TEST_F(ConnectionDetailModelTest, TheCardOpensWithItsRowsAndCollapsesOnTheFeedbackQuestion) {
    model->viewDidLoad();
    model->infoButtonClicked();
    EXPECT_TRUE(model->expanded.get());
    EXPECT_EQ(openNotices, std::vector<bool>{true});
    EXPECT_EQ(eventNames().back(), "app_view_connection_details");
    // No last connection: shared, no peer-to-peer in the error colour.
    EXPECT_EQ(model->ipType.get(), t("connection.details.ip.type.shared"));
    EXPECT_EQ(model->p2pStatus.get(), t("no"));
    EXPECT_EQ(model->p2pStatusTextColor.get(), "Error");
    EXPECT_FALSE(model->isDedicatedConnection.get());
    EXPECT_EQ(model->dialedProtocol.get(), "");

    // The feedback question collapses the card by notification, without another click on the info
    // button.
    platform::NotificationCenter::defaultCenter().post(
        ConnectionDetailModel::feedbackShownNotification);
    EXPECT_FALSE(model->expanded.get());
    model->collapseFinished();
    // Collapsing a collapsed card still ends with false.
    int heard = 0;
    auto observation = model->expanded.observe([&](bool) { ++heard; });
    platform::NotificationCenter::defaultCenter().post(
        ConnectionDetailModel::feedbackShownNotification);
    EXPECT_EQ(heard, 1);
    model->collapseFinished();
    // One true for the opening, then one false for each of the two collapses, including the one
    // that changed nothing.
    EXPECT_EQ(openNotices, (std::vector<bool>{true, false, false}));

    zeph->info.dialedProtocol = "IKEV";
    auto dedicated = std::make_shared<ZephBPC::Server>("9", "Frankfurt", ZephBPC::ServerType::DedicatedIp, "DE");
    dedicated->p2p = true;
    // Protocol, server and last connection are all in place before the click that opens the card
    // again, and the rows are checked after it.
    AppPreferences().setLastConnection(AppPreferences::LastConnection{
        SelectedInterface::DedicatedIp, ConnectVia::DedicatedIp, SelectedInterfaceScreen::Dashboard,
        ConnectionInitiatedBy::User, dedicated, std::nullopt});
    model->infoButtonClicked();
    // The raw IKEV is shown to the user as IKEv2.
    EXPECT_EQ(model->dialedProtocol.get(), "IKEv2");
    EXPECT_EQ(model->ipType.get(), t("connection.details.ip.type.dedicated"));
    EXPECT_EQ(model->p2pStatusTextColor.get(), "Favorites");
    EXPECT_TRUE(model->isDedicatedConnection.get());
}

TEST_F(ConnectionDetailModelTest, TheAddOnButtons) {
    signIn();
    std::vector<std::string> dialogs;
    std::function<void(int)> answer;
    // Stores the dialog's completion so the test can play the user's choice: -1001 stands for
    // cancel and 1 for get.
    model->showAddonDialog = [&](const std::string& address, std::function<void(int)> done) {
        dialogs.push_back(address);
        answer = std::move(done);
    };

    // No add-on: the details page in a sheet; get opens the member area, cancel nothing.
    model->buyPortForwardingButtonClicked();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(events("app_click_addon_details").at(0)["addon"], "Port Forwarding");
    EXPECT_EQ(events("app_click_addon_details").at(0)["selected_interface"], "connection_details");
    answer(-1001);
    EXPECT_TRUE(workspace->openedURLs.empty());
    answer(1);
    EXPECT_EQ(workspace->openedURLs, std::vector<std::string>{memberArea(AppLink::getPortForwardingAddon)});
    // Two answers were given but only get is tracked as a click, so a single event is left.
    EXPECT_EQ(events("app_click_addon").size(), 1u);

    // An owned add-on goes to the member area directly, but only for a B2C account.
    User().setActiveAddons(std::vector<ActiveAddon>{{"port_forwarding_monthly", "PF", "2027-01-01", "active"}});
    // The add-on is owned, but without the B2C flag the button still opens the dialog, raising the
    // count from 1 to 2. With the flag set the count stays at 2 and the member area opens.
    platform::UserDefaults::standard().set(PreservedPreferences().key("isB2C"), false);
    model->buyPortForwardingButtonClicked();
    EXPECT_EQ(dialogs.size(), 2u);
    platform::UserDefaults::standard().set(PreservedPreferences().key("isB2C"), true);
    model->buyPortForwardingButtonClicked();
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(workspace->openedURLs.back(), memberArea(AppLink::portForwarding));

    // A dedicated IP already owned: the information alert, no dialog.
    model->buyDedicatedIpButtonClicked();
    // No dedicated server is stored yet, so this is the third dialog; once one is stored, the same
    // button presents an alert and the count stays at 3.
    EXPECT_EQ(dialogs.size(), 3u);
    PreservedPreferences().setDedicatedServer(
        std::make_shared<ZephBPC::Server>("9", "Frankfurt", ZephBPC::ServerType::DedicatedIp, "DE"));
    model->buyDedicatedIpButtonClicked();
    EXPECT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(presenter->presented.size(), 1u);
}

} // namespace
