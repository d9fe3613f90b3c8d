/*
 * Drives ConnectionLocationModel through connection states and checks the location card: its look,
 * clock, location, IP and favourite star. A test stores the preferences, sets the status on zeph
 * and posts a state; the model then asks zeph for the location, and the test answers that request
 * from another thread. The connection id ties these steps together, because a completed answer is
 * not fetched again for the same id. The last test covers the value transformers for server names
 * and add-on dates on their own.
 */
#include "app/ui/main/ConnectionLocationModel.h"

#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/DashboardValueTransformers.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/ui/main/DashboardTestSupport.h"
#include "tests/app/ui/main/PanelTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using State = ZephConnectionState;
using Look = ConnectionLocationModel::Look;
using ServerType = ZephBPC::ServerType;

using paneltest::server;

class ConnectionLocationModelTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // After the fixture's fresh defaults: the bridge keeps the preferences it was made with.
        bpc = std::make_shared<ZephBPC>(nullptr);
        model = std::make_unique<ConnectionLocationModel>(zeph, bpc, EventTracker());
        // Records the address offered for ending a session instead of showing anything.
        model->showKillDedicatedSession = [this](const std::string& ip) { killOffers.push_back(ip); };
        model->viewDidLoad();
    }
    void TearDown() override {
        // The model goes before the base fixture whose zeph object it was given.
        model.reset();
        DashboardTest::TearDown();
    }
    // Plays a complete successful connection. The id, the last connection and the status are
    // written before the state is posted, so the model finds them in place when it reacts.
    void connect(const std::string& id, ConnectVia via = ConnectVia::Country,
                 std::shared_ptr<ZephBPC::Server> target = server("de", "Germany", ServerType::Country, "DE")) {
        AppPreferences().setOnGoingConnectionId(id);
        AppPreferences().setLastConnection(AppPreferences::LastConnection{
            SelectedInterface::List, via, SelectedInterfaceScreen::Location,
            ConnectionInitiatedBy::User, std::move(target), std::nullopt});
        zeph->status = zephsdk::ZephVPNState::connected;
        auto info = state(State::Connected, id);
        // This address comes from the connection itself and differs on purpose from those in the
        // location answers, so a test can tell which one was used.
        info.connectedIp = "10.0.0.7";
        post(info, {}, true);
    }
    // Answers the newest location request as a callback from a foreign thread would, then runs the
    // executor so the result reaches the model. The join keeps the captured references valid.
    void answerLocation(ConnectedInfo info) {
        // In a helper ASSERT returns only from the helper; the calling test carries on with its
        // next line.
        ASSERT_FALSE(zeph->locationRequests.empty());
        auto answer = zeph->locationRequests.back();
        // Removed before it is answered, so the size of the list afterwards counts only requests
        // that are still open.
        zeph->locationRequests.pop_back();
        std::thread([&] { answer(info); }).join();
        executor->runUntilIdle();
    }

    std::shared_ptr<ZephBPC> bpc;
    std::unique_ptr<ConnectionLocationModel> model;
    std::vector<std::string> killOffers;
};

TEST_F(ConnectionLocationModelTest, TheStateTable) {
    AppPreferences().setRecommendedServer(server("fr", "France", ServerType::Country, "FR"));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as 01:02:05.
    zeph->connectedTime = std::chrono::system_clock::now() - 3725s;
    connect("1");
    EXPECT_EQ(model->look.get(), Look::connected);
    EXPECT_FALSE(model->buttonFavoriteHidden.get());
    EXPECT_EQ(model->connectedTime.get(), "01:02:05");
    EXPECT_TRUE(model->loadingLocation.get());
    // The request is still open, so the card is loading and has no location to show.
    EXPECT_EQ(model->location.get(), nullptr);

    // Redialing and the other states change nothing, the clock keeps ticking.
    for (auto other : {State::Redialing, State::Disconnecting, State::UnableToAccessInternet})
        post(other, "1");
    EXPECT_EQ(model->look.get(), Look::connected);
    *zeph->connectedTime -= 60s; // each tick reads the time anew
    executor->advance(1s);
    // 3725 + 60 = 3785 seconds. Advancing the executor fires the tick but does not move the system
    // clock, so its one second does not appear in the text.
    EXPECT_EQ(model->connectedTime.get(), "01:03:05");

    // DialFailed resets the card like Disconnected: the recommended location, no IP, no clock.
    for (auto closing : {State::DialFailed, State::Disconnected}) {
        // Connecting again gives each closing state a connected card to reset.
        connect("1");
        zeph->status = zephsdk::ZephVPNState::disconnected;
        post(closing, "1");
        EXPECT_EQ(model->look.get(), Look::disconnected);
        EXPECT_EQ(model->location.get()->id, "fr");
        EXPECT_EQ(model->ip.get(), std::nullopt);
        const auto shown = model->connectedTime.get();
        // Five seconds cover several ticks, so an unchanged text shows that the clock has stopped.
        executor->advance(5s);
        EXPECT_EQ(model->connectedTime.get(), shown);
    }

    zeph->status = zephsdk::ZephVPNState::connecting;
    post(State::Connecting, "2");
    EXPECT_TRUE(model->buttonFavoriteHidden.get());
    EXPECT_EQ(model->location.get()->id, "de"); // the last connection's server
    EXPECT_EQ(model->look.get(), Look::connecting);

    // No recommended server while disconnected: no location, the empty star.
    AppPreferences().setRecommendedServer(nullptr);
    zeph->status = zephsdk::ZephVPNState::disconnected;
    post(State::Disconnected, "2");
    EXPECT_EQ(model->location.get(), nullptr);
    EXPECT_EQ(model->buttonFavoriteImage.get(), "LocationsFavoriteUnfilledHovered");
    // With no location there is nothing to mark, so the click must leave the star empty.
    model->favoriteButtonClicked();
    EXPECT_EQ(model->buttonFavoriteImage.get(), "LocationsFavoriteUnfilledHovered");
}

TEST_F(ConnectionLocationModelTest, TheLocationIsFetchedOncePerConnectionId) {
    connect("1");
    ASSERT_EQ(zeph->locationRequests.size(), 1u);
    // An incomplete answer leaves the card without a location and allows another fetch.
    answerLocation({"Frankfurt, DE", "DE", std::nullopt});
    EXPECT_FALSE(model->loadingLocation.get());
    EXPECT_EQ(model->location.get(), nullptr);
    // The same id leads to a second request only because the first answer was incomplete.
    connect("1");
    ASSERT_EQ(zeph->locationRequests.size(), 1u);
    answerLocation({"Frankfurt, DE", "DE", "185.1.2.3"});
    // The name is taken from the answer and not from the last connection's server, which is called
    // Germany.
    EXPECT_EQ(model->location.get()->name, "Frankfurt, DE");
    EXPECT_EQ(model->location.get()->type, ServerType::Country);
    EXPECT_EQ(model->ip.get(), "VPN IP: 185.1.2.3");
    // The same id again: no fetch; a new id: a fetch.
    connect("1");
    // The earlier requests were removed when they were answered, so an empty list means that no
    // new one was made.
    EXPECT_TRUE(zeph->locationRequests.empty());
    connect("2");
    EXPECT_EQ(zeph->locationRequests.size(), 1u);
    // Country connections never offer to end a dedicated-IP session.
    EXPECT_TRUE(killOffers.empty());
}

TEST_F(ConnectionLocationModelTest, ADedicatedIpConnectionWithAnotherAddressOffersToEndTheOtherSession) {
    signIn();
    const auto dedicated = server("d", "Dedicated", ServerType::DedicatedIp, "DE");
    dedicated->ip = "185.1.2.3";
    // No stored dedicated server counts as different.
    connect("1", ConnectVia::DedicatedIp, dedicated);
    answerLocation({"Germany", "DE", "185.1.2.3"});
    EXPECT_EQ(killOffers, std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(events("app_view_kill_dedicatedip_session_popup").at(0)["user_name"], "velmora-demo");

    PreservedPreferences().setDedicatedServer(dedicated);
    // Each round needs a new id, since the location would not be fetched again for an old one and
    // the addresses would not be compared.
    connect("2", ConnectVia::DedicatedIp, dedicated);
    answerLocation({"Germany", "DE", "185.1.2.3"});
    EXPECT_EQ(killOffers.size(), 1u);
    connect("3", ConnectVia::DedicatedIp, dedicated);
    answerLocation({"Germany", "DE", "185.9.9.9"});
    EXPECT_EQ(killOffers.size(), 2u);
}

TEST_F(ConnectionLocationModelTest, TheServerNameTransformerAndTheAddOnDate) {
    using namespace DashboardValueTransformers;
    const auto text = [](const std::any& value) {
        return value.has_value() ? std::any_cast<std::string>(value) : std::string("<none>");
    };
    // A city is shown with its country code, a country by its name alone. The server may arrive as
    // a shared pointer or, as on the next line, as a plain value.
    EXPECT_EQ(text(connectingServerName(server("1", "Berlin", ServerType::City, "DE"))), "Berlin, DE");
    EXPECT_EQ(text(connectingServerName(*server("de", "Germany", ServerType::Country, "DE"))), "Germany");
    EXPECT_EQ(text(connectingServerName(std::string("Germany"))), "<none>");
    EXPECT_EQ(text(connectingServerName(std::any())), "<none>");

    // Fixes the language so that the month is written as Mar; the key is removed again at the end
    // of the test.
    platform::UserDefaults::standard().set("AppleLanguages", platform::DefaultsArray{"en"});
    EXPECT_EQ(text(addonDate(std::string("2024-03-05"))), "05 Mar, 2024");

    for (const std::any& other : {std::any(std::string()), std::any(42), std::any(),
                                  std::any(std::string("05/03/2024"))})
        EXPECT_EQ(text(addonDate(other)), "");
    platform::UserDefaults::standard().removeObjectForKey("AppleLanguages");
}

} // namespace
