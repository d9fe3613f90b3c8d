// The kill switch as a user meets it, as root with the helper daemon in the journey's network
// namespace: traffic from the namespace to an address the kill switch does not allow is dropped
// while connected and flows after the disconnect; with the helper gone, switching it on fails
// and the settings say so, and a switch-off it missed is carried out at the next start. The VPN
// server's own endpoint is let through, also for the reconnect after the connection drops, with
// a peer standing in for every server.

#include "tests/e2e/JourneyFixture.h"
#include "tests/e2e/ProcessInspection.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/SessionBusTest.h"

#include "platform/posix/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>

namespace {

using e2e::running;
using e2e::succeeded;
using helpertest::NetworkNamespace;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long since `since`, in milliseconds, as the journeys print it.
long long msSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The journey's namespace (where the helper runs) and a peer namespace, joined by a veth pair:
// "vk" (10.78.0.1) inside the journey's, "vp" (10.78.0.2) in the peer's.
constexpr const char* insideAddress = "10.78.0.1";
constexpr const char* peerAddress = "10.78.0.2";
constexpr std::uint16_t peerPort = 5353;

class KillSwitch : public e2e::JourneyFixture {
protected:
    void SetUp() override {
        JourneyFixture::SetUp();
        if (HasFatalFailure() || !killSwitchChecked())
            return;
        peer = std::make_unique<NetworkNamespace>("e2e-peer");
        const auto ip = [](const NetworkNamespace& ns, std::vector<std::string> argv) {
            argv.insert(argv.begin(), {NetworkNamespace::ip, "-n", ns.name()});
            return platform::runProcess(argv).exitStatus == 0;
        };
        ASSERT_TRUE(peer->ok());
        ASSERT_EQ(platform::runProcess({NetworkNamespace::ip, "link", "add", "vk", "netns",
                                        network->name(), "type", "veth", "peer", "name", "vp",
                                        "netns", peer->name()})
                      .exitStatus,
                  0);
        ASSERT_TRUE(ip(*network, {"addr", "add", std::string(insideAddress) + "/24", "dev", "vk"}));
        ASSERT_TRUE(ip(*peer, {"addr", "add", std::string(peerAddress) + "/24", "dev", "vp"}));
        ASSERT_TRUE(ip(*network, {"link", "set", "vk", "up"}));
        ASSERT_TRUE(ip(*peer, {"link", "set", "vp", "up"}));
        inside = network->udpSocket(insideAddress, 0);
        atPeer = peer->udpSocket(peerAddress, peerPort);
        ASSERT_TRUE(inside && atPeer);
    }
    void TearDown() override {
        if (helperStopped && helper)
            ::kill(helper->pid(), SIGCONT);
        JourneyFixture::TearDown();
    }

    // One datagram from inside the journey's namespace to the peer (or to `address` and
    // `port`); false when the kernel refused it on the way out (the kill switch's drop).
    bool send(const std::string& payload, const std::string& address = peerAddress,
              std::uint16_t port = peerPort) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        return ::sendto(inside.get(), payload.data(), payload.size(), 0,
                        reinterpret_cast<const sockaddr*>(&target), sizeof target) >= 0;
    }
    // The datagrams the peer has received since it was last asked (on `socket`).
    std::vector<std::string> received(const platform::UniqueFd* socket = nullptr) {
        std::vector<std::string> payloads;
        char buffer[64];
        for (ssize_t n;
             (n = ::recv((socket ? *socket : atPeer).get(), buffer, sizeof buffer, 0)) >= 0;)
            payloads.emplace_back(buffer, static_cast<std::size_t>(n));
        return payloads;
    }
    // The peer end's packet counter, as its interface counts.
    long peerPackets() const {
        return std::stol("0" + peer->output({"cat", "/sys/class/net/vp/statistics/rx_packets"}));
    }

    void setKillSwitch(bool on) {
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("killSwitchSwitch", on ? unchecked : checked));
        ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
        ASSERT_TRUE(shows("killSwitchSwitch",
                          [on](const QJsonObject& c) { return checked(c) == on && !pending(c); }));
    }

    // Kill switch on in the settings, then connected from Home: the table is loaded.
    void connectWithTheKillSwitch() {
        ASSERT_NO_FATAL_FAILURE(setKillSwitch(true));
        ASSERT_NO_FATAL_FAILURE(closeSettings());
        ASSERT_TRUE(openTab("Home", "statusLabel"));
        ASSERT_TRUE(succeeded(driver.click("Connect")));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
        ASSERT_TRUE(firewallBecomes(true));
    }

    // The peer answers for every address (its namespace takes them all as its own) on the
    // engine's UDP ports, and the journey's namespace routes everything to it: it stands in for
    // whichever VPN server the engine dials.
    void standInForEveryServer() {
        ASSERT_TRUE(network->run(
            {NetworkNamespace::ip, "route", "add", "default", "via", peerAddress, "dev", "vk"}));
        ASSERT_TRUE(
            peer->run({NetworkNamespace::ip, "route", "add", "local", "0.0.0.0/0", "dev", "lo"}));
        for (const std::uint16_t port : {500, 4500, 1194}) {
            serverPorts.emplace_back(port, peer->udpSocket("0.0.0.0", port));
            ASSERT_TRUE(serverPorts.back().second);
        }
    }
    // The endpoint the program last said the kill switch lets through: its transport ("udp", or
    // "ipsec" for IKE on both of its ports and ESP), address and port.
    struct Endpoint {
        std::string transport;
        std::string address;
        std::uint16_t port = 0;
    };
    std::optional<Endpoint> admittedEndpoint() {
        static const std::regex line("the kill switch lets through UDP to ([0-9.]+) ports? "
                                     "([0-9]+)( and 4500, ESP to [0-9.]+)? and the tunnel");
        std::optional<Endpoint> last;
        const std::string text = appOutput();
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            last = Endpoint{(*it)[3].matched ? "ipsec" : "udp", (*it)[1].str(),
                            static_cast<std::uint16_t>(std::stoi((*it)[2].str()))};
        return last;
    }
    // The address the connection card shows ("VPN IP: ..."), empty while none is shown.
    std::string vpnIp() {
        const auto label = driver.control("ipLabel");
        return label ? label->value("text").toString().remove("VPN IP: ").toStdString()
                     : std::string();
    }
    // Whether a datagram sent to `address` and `port` reaches the peer's socket on that port.
    bool reaches(const std::string& payload, const std::string& address, std::uint16_t port) {
        const auto socket =
            std::ranges::find(serverPorts, port, [](const auto& each) { return each.first; });
        return socket != serverPorts.end() && send(payload, address, port) &&
               std::ranges::count(received(&socket->second), payload) > 0;
    }
    // Connected to the server the card shows: its endpoint is the one let through, a datagram to
    // it reaches the peer's socket on that port (IPsec's on both of its ports), and datagrams to
    // another port of the server or to the peer's own address are refused on the way out.
    void expectOnlyTheServerReached(const std::string& step) {
        SCOPED_TRACE(step);
        std::optional<Endpoint> reached;
        ASSERT_TRUE(becomes([&] {
            const auto endpoint = admittedEndpoint();
            if (!endpoint || endpoint->address != vpnIp() ||
                !reaches(step, endpoint->address, endpoint->port))
                return false;
            reached = endpoint;
            return true;
        })) << appOutput();
        const auto& [transport, address, port] = *reached;
        if (transport == "ipsec") {
            const std::uint16_t otherIkePort = port == 500 ? 4500 : 500;
            EXPECT_TRUE(becomes([&] { return reaches(step, address, otherIkePort); }));
        }
        EXPECT_FALSE(send(step, address, static_cast<std::uint16_t>(port + 1)));
        EXPECT_FALSE(send(step));
        std::cout << "e2e: " << step << ": " << transport << " to " << address << " port " << port
                  << " reached\n";
    }
    // How often the program has said that a connection came up.
    std::size_t connections() {
        const std::string text = appOutput();
        std::size_t count = 0;
        for (auto at = text.find("velmora: connected\n"); at != std::string::npos;
             at = text.find("velmora: connected\n", at + 1))
            ++count;
        return count;
    }

    // The bar's message is `expected`.
    static std::function<bool(const QJsonObject&)> barSays(const QString& expected) {
        return [expected](const QJsonObject& c) {
            return c.value("text").toString().contains(expected);
        };
    }

    // Signed in and connected with the kill switch, then the daemon killed (its table left
    // loaded) and a stand-in that takes every connection and never answers in its place.
    void connectThenSilenceTheHelper() {
        ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
        ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
        keepAlive.reset();
        ::kill(helper->pid(), SIGKILL);
        ASSERT_TRUE(helper->waitForExit(std::chrono::seconds(10)));
        silent.emplace(helper->socket(), helpertest::StandInHelper::Unanswering::silent);
    }

    // Connected with the kill switch, a stand-in that takes every connection and never answers
    // in the helper's place (the daemon killed, its table left loaded): the disconnect's
    // switch-off goes unanswered past its deadline, and the bar says that it is owed.
    void disconnectWhileTheHelperIsSilent() {
        ASSERT_NO_FATAL_FAILURE(connectThenSilenceTheHelper());
        ASSERT_TRUE(succeeded(driver.click("Disconnect")));
        ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
        ASSERT_TRUE(shows("notificationBarTextLabel", barSays(owedMessage)));
        EXPECT_TRUE(firewallTablePresent());
        EXPECT_TRUE(becomes([&] {
            return printed("the kill switch is switched off when it does");
        })) << appOutput();
        screenshot("01-switch-off-owed", "mainWindow");
    }
    // The same, then a quit before the helper answers: the switch-off stays owed, the table
    // loaded.
    void quitWhileASwitchOffIsOwed() {
        ASSERT_NO_FATAL_FAILURE(disconnectWhileTheHelperIsSilent());
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
        EXPECT_TRUE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));
        EXPECT_TRUE(firewallTablePresent());
    }
    // The helper daemon back in the stand-in's place: it listens on the socket before the
    // stand-in's connections close, as a helper restarted behind its socket unit does, so a
    // request the stand-in held is asked once more of the daemon.
    void theHelperComesBack() {
        ASSERT_NO_FATAL_FAILURE(startHelperAgain());
        silent.reset();
    }

    // The text a shown control says; empty when it is not shown.
    std::string shownText(const char* name) {
        const auto control = driver.control(name);
        return control ? control->value("text").toString().toStdString() : std::string();
    }
    // The kill switch's rules as nft lists them in the helper's namespace.
    std::string loadedRules() const {
        return network->output({nft, "list", "table", "inet", "velmora"});
    }

    static constexpr const char* owedMessage =
        "The helper did not answer, so the kill switch may still block your internet traffic. "
        "Velmora switches it off as soon as the helper answers again.";

    // Both runs of a journey use one keyring, which outlives the first: the second starts signed
    // in.
    QProcessEnvironment keyring = [this] {
        QProcessEnvironment environment;
        environment.insert("VELMORA_KEYRING_HOME",
                           QString::fromStdString((home / "keyring").string()));
        return environment;
    }();
    std::optional<helpertest::StandInHelper> silent;
    // The daemon is stopped (STOP) until the journey continues it.
    bool helperStopped = false;
    std::unique_ptr<NetworkNamespace> peer;
    platform::UniqueFd inside, atPeer;
    std::vector<std::pair<std::uint16_t, platform::UniqueFd>> serverPorts;
};

TEST_F(KillSwitch, DropsTrafficWhileConnectedAndReportsAMissingHelper) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    // Before the kill switch: the peer is reached.
    ASSERT_TRUE(becomes([&] { return send("before") && !received().empty(); }));

    ASSERT_NO_FATAL_FAILURE(setKillSwitch(true));
    screenshot("01-kill-switch-on", "preferencesWindow");
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(firewallBecomes(true));
    screenshot("02-connected", "mainWindow");

    // Connected: nothing leaves for the peer, which is outside what the kill switch allows.
    const long packetsBefore = peerPackets();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(send("connected")) << "datagram " << i << " left the namespace";

    // Disconnected: the table is gone and the traffic flows again. The peer got the datagrams
    // sent after the disconnect, and none of those sent while connected.
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(firewallBecomes(false));
    screenshot("03-disconnected", "mainWindow");
    std::vector<std::string> arrived;
    ASSERT_TRUE(becomes([&] {
        send("disconnected");
        for (auto& payload : received())
            arrived.push_back(std::move(payload));
        return std::ranges::count(arrived, "disconnected") > 0;
    }));
    EXPECT_EQ(std::ranges::count(arrived, "connected"), 0);
    const long packetsAfter = peerPackets();
    EXPECT_GE(packetsAfter - packetsBefore, static_cast<long>(arrived.size()));
    std::cout << "e2e: the peer counted " << packetsAfter - packetsBefore
              << " packets across the connection, " << std::ranges::count(arrived, "disconnected")
              << " of them datagrams sent after the disconnect\n";

    // The helper gone: switching the kill switch off and on again fails to reach it, the switch
    // stays off and the settings say that the helper did not answer and what to do.
    ASSERT_NO_FATAL_FAILURE(setKillSwitch(false));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    keepAlive.reset();
    helper.reset();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
    ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
    ASSERT_TRUE(shows("helperStatusLabel",
                      text("The helper did not answer. Restart your computer or reinstall "
                           "Velmora, then switch the kill switch on again.")));
    ASSERT_TRUE(
        shows("killSwitchSwitch", [](const QJsonObject& c) { return !checked(c) && !pending(c); }));
    screenshot("04-helper-missing", "preferencesWindow");
    EXPECT_TRUE(becomes([&] { return printed("VELMORA_HELPER_SOCKET"); })) << appOutput();
    EXPECT_FALSE(firewallTablePresent());
}

// The helper gone while connected: the disconnect leaves its table loaded, and switching the kill
// switch off in the settings cannot reach it either. After a quit, the next start (the helper
// back) removes the table on its own, without the settings being opened, and the settings then
// show the switch off with no line, the main window no kill-switch message.
TEST_F(KillSwitch, ASwitchOffTheHelperMissedIsCarriedOutAtTheNextStart) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    // Both runs use one keyring, which outlives the first: the second starts signed in.
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());

    // The helper killed (its socket stays): the disconnect cannot switch the table off, and
    // neither can the settings.
    keepAlive.reset();
    ::kill(helper->pid(), SIGKILL);
    ASSERT_TRUE(helper->waitForExit(std::chrono::seconds(10)));
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_NO_FATAL_FAILURE(setKillSwitch(false));
    ASSERT_TRUE(shows("helperStatusLabel",
                      text("The helper did not answer, so the kill switch may still block your "
                           "internet traffic. Restart your computer or reinstall Velmora.")));
    screenshot("01-switched-off-unanswered", "preferencesWindow");
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_TRUE(firewallTablePresent());

    // The next start, the helper back.
    ASSERT_NO_FATAL_FAILURE(startHelperAgain());
    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(firewallBecomes(false));
    EXPECT_TRUE(becomes([&] { return printed("the kill switch is off"); })) << appOutput();
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    EXPECT_TRUE(driver.waitUntilGone("notificationBar", stepTimeout)) << driver.shownControls();
    screenshot("02-next-start", "mainWindow");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
    EXPECT_TRUE(driver.waitUntilGone("helperStatusLabel", stepTimeout)) << driver.shownControls();
    screenshot("03-next-start-settings", "preferencesWindow");
    EXPECT_FALSE(firewallTablePresent());
}

TEST_F(KillSwitch, LetsTheServerThroughAndTheReconnectAfterADropReachesIt) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(standInForEveryServer());
    QProcessEnvironment drops;
    drops.insert("VELMORA_SIMULATED_DROP_AFTER", "10");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(drops));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
    ASSERT_NO_FATAL_FAILURE(expectOnlyTheServerReached("connected"));
    screenshot("01-connected", "mainWindow");

    // The connection drops; the kill switch holds, and the automatic reconnect reaches the
    // server through it.
    ASSERT_TRUE(becomes([&] { return printed("the connection dropped; reconnecting"); }));
    EXPECT_TRUE(firewallTablePresent());
    ASSERT_TRUE(becomes([&] { return connections() == 2; })) << appOutput();
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_NO_FATAL_FAILURE(expectOnlyTheServerReached("reconnected"));
    EXPECT_TRUE(firewallTablePresent());
    screenshot("02-reconnected", "mainWindow");

    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(firewallBecomes(false));
}

// The helper silent when a disconnect by hand switches the kill switch off: the switch-off is
// owed (the bar says so) and carried out once the helper answers again, within one re-ask
// interval, while the setting stays On; the bar goes, and the settings show the switch On with
// no line.
TEST_F(KillSwitch, ASwitchOffAfterADisconnectIsCarriedOutWhenTheHelperAnswersAgain) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(disconnectWhileTheHelperIsSilent());
    ASSERT_NO_FATAL_FAILURE(theHelperComesBack());
    const auto back = Clock::now();
    ASSERT_TRUE(firewallBecomes(false));
    const auto gone = msSince(back);
    std::cout << "e2e: the owed switch-off was carried out " << gone
              << " ms after the helper came back\n";
    EXPECT_LE(gone, 15000 + 5000) << "one re-ask interval, and the helper's start";
    EXPECT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout))
        << driver.shownControls();
    screenshot("02-carried-out", "mainWindow");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", checked));
    EXPECT_FALSE(driver.control("helperStatusLabel")) << driver.shownControls();
    screenshot("03-settings", "preferencesWindow");
}

// The same owed switch-off when the program ends before the helper answers again: the next start,
// the helper back, removes the table within a few seconds.
TEST_F(KillSwitch, ASwitchOffAfterADisconnectOwedAtTheQuitIsCarriedOutAtTheNextStart) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(quitWhileASwitchOffIsOwed());

    ASSERT_NO_FATAL_FAILURE(theHelperComesBack());
    output.clear();
    const auto started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(firewallBecomes(false));
    const auto gone = msSince(started);
    std::cout << "e2e: the next start removed the table " << gone << " ms after it began\n";
    EXPECT_LE(gone, 15000);
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    EXPECT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout))
        << driver.shownControls();
    screenshot("02-next-start", "mainWindow");
    EXPECT_FALSE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));
}

// Dropped with the kill switch on (no automatic reconnect), the table stays; switched off in the
// settings while the helper is silent, the switch-off is owed and told on the bar, and carried out
// within one re-ask interval of the helper's return: the table, the bar and the settings' line
// go, the switch stays Off and nothing is owed.
TEST_F(KillSwitch, ASwitchOffInTheSettingsAfterADropIsCarriedOut) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    QProcessEnvironment drops = keyring;
    drops.insert("VELMORA_SIMULATED_DROP_AFTER", "10");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(drops));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("autoReconnectSwitch", checked));
    ASSERT_TRUE(succeeded(driver.click("autoReconnectSwitch")));
    ASSERT_TRUE(shows("autoReconnectSwitch", unchecked));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    EXPECT_TRUE(firewallTablePresent()) << "a drop leaves the table";

    keepAlive.reset();
    ::kill(helper->pid(), SIGKILL);
    ASSERT_TRUE(helper->waitForExit(std::chrono::seconds(10)));
    silent.emplace(helper->socket(), helpertest::StandInHelper::Unanswering::silent);
    ASSERT_NO_FATAL_FAILURE(setKillSwitch(false));
    ASSERT_TRUE(shows("helperStatusLabel",
                      text("The helper did not answer, so the kill switch may still block your "
                           "internet traffic. Restart your computer or reinstall Velmora.")));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    EXPECT_TRUE(shows("notificationBarTextLabel", barSays(owedMessage)));
    screenshot("01-switched-off-after-the-drop", "mainWindow");
    EXPECT_TRUE(firewallTablePresent());

    ASSERT_NO_FATAL_FAILURE(theHelperComesBack());
    const auto back = Clock::now();
    ASSERT_TRUE(firewallBecomes(false)) << appOutput();
    const auto gone = msSince(back);
    std::cout << "e2e: the table went " << gone << " ms after the helper came back\n";
    EXPECT_LE(gone, 15000 + 5000) << "one re-ask interval, and the helper's start";
    EXPECT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout))
        << driver.shownControls();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
    EXPECT_TRUE(driver.waitUntilGone("helperStatusLabel", stepTimeout)) << driver.shownControls();
    screenshot("02-carried-out", "preferencesWindow");
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_FALSE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));
    EXPECT_FALSE(firewallTablePresent());
}

// The helper stopped (STOP) while connected with the kill switch: the disconnect's switch-off is
// owed (the helper carried it out, its answer lost), a connect to another location comes up, and
// its switch-on goes unanswered (the bar says the state is unknown). Continued, the helper answers
// the waiting question of the state (none loaded) before the switch-on queued behind it is
// carried out: the switch-on is judged by its own answer, so the table ends loaded, the setting
// stays On, no failure is told, and the next run's connection loads the table too.
TEST_F(KillSwitch, ALateStateAnswerLeavesTheKillSwitchOnForTheConnection) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    // Rules load two seconds late, as on a busy machine (removing them does not wait), so that the
    // daemon, once continued, answers the waiting question of the state before the switch-on
    // queued behind it is carried out.
    helperNft = home / "slow-nft";
    const std::string real = nft;
    std::ofstream(helperNft) << "#!/bin/sh\n"
                             << R"(case " $* " in
*" -f "*)
    rules=$(cat)
    case "$rules" in *include*) sleep 2 ;; esac
    printf '%s\n' "$rules" | exec )"
                             << real << R"( "$@" ;;
*) exec )" << real << R"( "$@" ;;
esac
)";
    std::filesystem::permissions(helperNft, std::filesystem::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(startHelperAgain());
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
    helperStopped = ::kill(helper->pid(), SIGSTOP) == 0;
    ASSERT_TRUE(helperStopped);
    const auto stopped = Clock::now();
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(shows("notificationBarTextLabel", barSays(owedMessage)));
    // The switch-off was carried out just before the helper stopped, its answer lost: the table
    // is gone, so the question of the state waiting when it continues finds none loaded.
    ASSERT_TRUE(network->run({nft, "delete", "table", "inet", "velmora"}));
    ASSERT_NO_FATAL_FAILURE(clickSidePanelRow("198.51.100.20"));
    ASSERT_TRUE(shows("statusLabel", text("Connected"), std::chrono::seconds(90)));
    std::cout << "e2e: connected " << msSince(stopped) << " ms after the helper stopped\n";
    const QString unknown = "The helper did not answer, so whether the kill switch blocks your "
                            "internet traffic is unknown.";
    ASSERT_TRUE(shows("notificationBarTextLabel", barSays(unknown), std::chrono::seconds(90)));
    screenshot("01-switch-on-unanswered", "mainWindow");

    // Continued while the first question of the state since the failure waits (it is asked one
    // re-ask interval after it); the test's client keeps the daemon from its idle exit again, as
    // the socket unit would start it again.
    testsupport::processEventsUntil([] { return false; }, 20s);
    ::kill(helper->pid(), SIGCONT);
    helperStopped = false;
    keepAlive = std::make_unique<helpertest::DaemonKeepAlive>(helper->socket());
    const auto continued = Clock::now();
    std::cout << "e2e: the helper continued " << msSince(stopped) << " ms after it stopped\n";
    const QString failed = "It could not be switched on";
    while (Clock::now() - continued < 15s + 5s) {
        EXPECT_FALSE(QString::fromStdString(shownText("notificationBarTextLabel")).contains(failed))
            << "a failed switch-on told " << msSince(continued) << " ms after the helper continued";
        testsupport::processEventsUntil([] { return false; }, 500ms);
    }
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    EXPECT_TRUE(firewallTablePresent()) << appOutput();
    EXPECT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout))
        << driver.shownControls();
    screenshot("02-helper-continued", "mainWindow");
    std::cout << "e2e: after the helper continued: "
              << (printed("the kill switch is not loaded yet") ? "a state answer found none "
                                                                 "loaded; the switch-on was asked "
                                                                 "again"
                                                               : "no state answer found none")
              << (printed("the kill switch is on, as asked") ? "; a state answer found it on" : "")
              << "\n";
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", checked));
    EXPECT_FALSE(driver.control("helperStatusLabel")) << driver.shownControls();
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // The next run, with the setting it stored: its connection loads the table.
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_TRUE(shows("alertButton1000"));
    ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    ASSERT_TRUE(firewallBecomes(false));
    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    EXPECT_TRUE(firewallBecomes(true)) << appOutput();
}

// A change of location with the kill switch on: the table is loaded at every look (every 50 ms)
// from the answer to the alert until the new connection is up, and then lets through the new
// server and not the old one.
TEST_F(KillSwitch, AChangeOfLocationKeepsTheTableLoaded) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
    std::string before;
    ASSERT_TRUE(becomes([&] { return !(before = vpnIp()).empty(); }));
    ASSERT_NE(loadedRules().find(before), std::string::npos) << loadedRules();

    ASSERT_NO_FATAL_FAILURE(clickSidePanelRow("198.51.100.20"));
    ASSERT_TRUE(shows("alertButton1000", showing("Change Location")));
    ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    const auto answered = Clock::now();
    int looks = 0, loaded = 0;
    std::string after;
    while (connections() < 2 || Clock::now() - answered < 2s) {
        ASSERT_LT(Clock::now() - answered, 60s) << appOutput();
        ++looks;
        if (firewallTablePresent())
            ++loaded;
        else
            ADD_FAILURE() << "no table " << msSince(answered) << " ms after the answer";
        testsupport::processEventsUntil([] { return false; }, 50ms);
    }
    std::cout << "e2e: " << loaded << " of " << looks
              << " looks across the change of location found the table\n";
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(becomes([&] { return !(after = vpnIp()).empty() && after != before; }));
    const std::string rules = loadedRules();
    EXPECT_NE(rules.find(after), std::string::npos) << rules;
    EXPECT_EQ(rules.find(before), std::string::npos) << rules;
    screenshot("01-changed-location", "mainWindow");

    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(firewallBecomes(false));
}

// Killed while connected, a run leaves its kill switch loaded and owes nothing: the next start
// asks the helper whether this user's kill switch is loaded and, while nothing is connected,
// says so on the bar, with the switch On in the settings; switched off there, the table goes and
// so does the bar.
TEST_F(KillSwitch, AKillSwitchLeftByAKilledRunIsToldAtTheNextStart) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());
    ::kill(static_cast<pid_t>(appPid), SIGKILL);
    ASSERT_TRUE(becomes([&] { return !running(appPid); }));
    ASSERT_TRUE(becomes([&] { return app->state() == QProcess::NotRunning; }));
    EXPECT_TRUE(firewallTablePresent());
    EXPECT_FALSE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));

    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(shows("notificationBarTextLabel",
                      barSays("The kill switch of an earlier run of Velmora is still on and "
                              "blocks your internet traffic. Switch it off in Settings, or "
                              "connect.")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("01-left-loaded", "mainWindow");
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", checked));
    EXPECT_FALSE(driver.control("helperStatusLabel")) << driver.shownControls();
    screenshot("02-settings", "preferencesWindow");
    ASSERT_NO_FATAL_FAILURE(setKillSwitch(false));
    ASSERT_TRUE(firewallBecomes(false));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    EXPECT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout))
        << driver.shownControls();
}

// When the helper comes back after a disconnect it did not answer and a connect again.
struct ReturnRow {
    const char* name;
    enum class Back {
        beforeTheSwitchOffsDeadline, // both requests answered in order
        betweenTheDeadlines,         // the switch-off unanswered and owed, the switch-on answered
        afterBothDeadlines,          // neither answered: the switch-on's failure is told
    } back;
};

// The helper silent (the daemon killed, its table left loaded, a stand-in on its socket that
// never answers): Disconnect, and Connect again at once. The disconnect's switch-off is owed at
// its deadline, but never removes the new connection's kill switch: from the reconnect until one
// re-ask interval after the helper comes back, the table is loaded whenever Home says Connected,
// and the bar never says that a switch-off is owed while it does. Back before the switch-off's
// deadline, both changes are carried out in order and the table ends loaded; back after both
// deadlines, the bar has told a failed switch-on, never an owed switch-off.
class KillSwitchOwedWhileConnected : public KillSwitch,
                                     public ::testing::WithParamInterface<ReturnRow> {};

TEST_P(KillSwitchOwedWhileConnected, TheLaterConnectionKeepsItsKillSwitch) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    using Back = ReturnRow::Back;
    const ReturnRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectThenSilenceTheHelper());
    const auto disconnected = Clock::now();
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    std::cout << "e2e: " << row.name << ": connected again " << msSince(disconnected)
              << " ms after the disconnect\n";

    const std::string switchOffOwed = "the kill switch is switched off when it does";
    const QString owedPromise = "Velmora switches it off as soon as the helper answers again.";
    const std::string switchOnFailed = "The kill switch could not be switched on.";
    const QString failedSwitchOn =
        "The helper did not answer, so whether the kill switch blocks your internet traffic is "
        "unknown.";
    std::optional<Clock::time_point> back, cameDue;
    bool toldFailedSwitchOn = false, shotHeldBack = false;
    int connectedPolls = 0, loadedWhileConnected = 0;
    while (!back || Clock::now() - *back < 15s + 5s) {
        ASSERT_LT(Clock::now() - disconnected, 180s) << appOutput();
        if (!back) {
            if (!cameDue && row.back == Back::beforeTheSwitchOffsDeadline &&
                Clock::now() - disconnected >= 10s)
                cameDue = Clock::now();
            if (!cameDue && row.back == Back::betweenTheDeadlines && printed(switchOffOwed))
                cameDue = Clock::now() + 20s; // past the first re-ask, before the switch-on's end
            if (!cameDue && row.back == Back::afterBothDeadlines && printed(switchOnFailed))
                cameDue = Clock::now() + 2s;
            if (cameDue && Clock::now() >= *cameDue) {
                ASSERT_NO_FATAL_FAILURE(theHelperComesBack());
                back = Clock::now();
                std::cout << "e2e: " << row.name << ": the helper came back "
                          << msSince(disconnected) << " ms after the disconnect\n";
            }
        }
        const bool connected = shownText("statusLabel") == "Connected";
        const bool loaded = firewallTablePresent();
        const QString bar = QString::fromStdString(shownText("notificationBarTextLabel"));
        if (connected) {
            ++connectedPolls;
            loadedWhileConnected += loaded;
            EXPECT_FALSE(bar.contains(owedPromise))
                << "owed while connected, at " << msSince(disconnected) << " ms";
            // Before the switch-off's deadline, the helper's return may carry out the switch-off
            // a moment before the switch-on queued behind it.
            if (row.back != Back::beforeTheSwitchOffsDeadline) {
                EXPECT_TRUE(loaded)
                    << "no kill switch while connected, at " << msSince(disconnected) << " ms";
            }
        }
        toldFailedSwitchOn = toldFailedSwitchOn || bar.contains(failedSwitchOn);
        if (!shotHeldBack && printed(switchOffOwed) && connected) {
            screenshot("01-connected-switch-off-owed", "mainWindow");
            shotHeldBack = true;
        }
        testsupport::processEventsUntil([] { return false; }, 500ms);
    }
    std::cout << "e2e: " << row.name << ": " << loadedWhileConnected << " of " << connectedPolls
              << " looks while connected found the table loaded\n";
    EXPECT_TRUE(printed(switchOffOwed) || row.back == Back::beforeTheSwitchOffsDeadline);
    EXPECT_EQ(toldFailedSwitchOn, row.back == Back::afterBothDeadlines);
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    EXPECT_TRUE(firewallTablePresent());
    EXPECT_FALSE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));
    screenshot("02-helper-back", "mainWindow");

    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(firewallBecomes(false));
}

INSTANTIATE_TEST_SUITE_P(
    HelperReturns, KillSwitchOwedWhileConnected,
    ::testing::Values(ReturnRow{"BackBeforeTheSwitchOffsDeadline",
                                ReturnRow::Back::beforeTheSwitchOffsDeadline},
                      ReturnRow{"BackBetweenTheDeadlines", ReturnRow::Back::betweenTheDeadlines},
                      ReturnRow{"BackAfterBothDeadlines", ReturnRow::Back::afterBothDeadlines}),
    [](const ::testing::TestParamInfo<ReturnRow>& info) { return std::string(info.param.name); });

// A switch-off owed from a run that ended, and a connect that fails in the next: the switch-off
// waits while the connect dials (the kill switch is loaded again for it, the helper back
// meanwhile), and once the dial has failed the table goes.
TEST_F(KillSwitch, AConnectThatFailsWhileASwitchOffIsOwedLeavesItToBeCarriedOut) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    ASSERT_NO_FATAL_FAILURE(quitWhileASwitchOffIsOwed());

    QProcessEnvironment failing = keyring;
    failing.insert("VELMORA_SIMULATED_DIAL_FAILURE", "5099");
    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication(failing));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connecting…")));
    ASSERT_NO_FATAL_FAILURE(theHelperComesBack());
    const auto back = Clock::now();
    while (driver.control("statusLabel") &&
           driver.control("statusLabel")->value("text").toString() == "Connecting…") {
        ASSERT_LT(Clock::now() - back, 90s) << appOutput();
        EXPECT_TRUE(firewallTablePresent()) << "removed while the connect dials";
        testsupport::processEventsUntil([] { return false; }, 500ms);
    }
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    const auto failed = Clock::now();
    ASSERT_TRUE(firewallBecomes(false)) << appOutput();
    std::cout << "e2e: the table went " << msSince(failed) << " ms after the dial failed\n";
    EXPECT_LE(msSince(failed), 15000 + 5000);
    EXPECT_FALSE(storedSettings().boolForKey("AppPreference.killSwitchOffPending"));
    screenshot("01-dial-failed-table-gone", "mainWindow");
}

// How a quit while connected with the kill switch goes, how busy the helper daemon is then, and
// whether the session bus answers.
struct QuitRow {
    const char* name;
    enum class How { ctrlQ, sigterm } how;
    enum class Daemon { idle, busy, paused } daemon;
    enum class Bus { answers, paused } bus = Bus::answers;
};

// A quit while connected with the kill switch on leaves no kill switch behind: the table is gone
// when the program has ended, or its switch-off is owed and the next start removes it within a
// few seconds. Ctrl+Q answered "Yes", or TERM (a logout, a shutdown); the daemon idle, busy (63
// connections held for two seconds, which with the journey's own make the 64 it serves at once,
// so the program's waits in its queue), or paused for four seconds from the "Yes", longer than
// the quit waits; or the session bus paused from the TERM, so that a call on it never returns:
// within the quit's bound all the same, the table is gone or its switch-off owed.
class KillSwitchQuit : public KillSwitch, public ::testing::WithParamInterface<QuitRow> {
protected:
    void TearDown() override {
        if (paused && helper)
            ::kill(helper->pid(), SIGCONT);
        if (busPaused)
            ::kill(bus.pid(), SIGCONT);
        if (holder) {
            holder->waitForFinished(10000);
            holder.reset();
        }
        KillSwitch::TearDown();
    }

    // 63 connections held for two seconds: every one the daemon serves at once is taken.
    void makeTheDaemonBusy() {
        holder = std::make_unique<QProcess>();
        holder->start(QString::fromStdString(helpertest::testClientExecutable().string()),
                      {"hold", QString::fromStdString(helper->socket().string()), "63", "2"});
        ASSERT_TRUE(holder->waitForStarted(10000));
        ASSERT_TRUE(becomes([&] {
            holder->waitForReadyRead(10);
            holderOutput += holder->readAll().toStdString();
            return holderOutput.find("holding") != std::string::npos;
        }));
        EXPECT_EQ(holderOutput, "holding 63\n");
    }

    std::unique_ptr<QProcess> holder;
    std::string holderOutput;
    bool paused = false;
    bool busPaused = false;
};

TEST_P(KillSwitchQuit, LeavesNoKillSwitchBehind) {
    if (!killSwitchChecked())
        GTEST_SKIP() << killSwitchUnavailable;
    const QuitRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(connectWithTheKillSwitch());

    if (row.how == QuitRow::How::ctrlQ) {
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_TRUE(shows("alertButton1000"));
    }
    if (row.daemon == QuitRow::Daemon::busy) {
        ASSERT_NO_FATAL_FAILURE(makeTheDaemonBusy());
    }
    if (row.daemon == QuitRow::Daemon::paused)
        paused = ::kill(helper->pid(), SIGSTOP) == 0;
    if (row.bus == QuitRow::Bus::paused)
        busPaused = ::kill(bus.pid(), SIGSTOP) == 0;
    const auto quit = Clock::now();
    if (row.how == QuitRow::How::ctrlQ) {
        ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    } else {
        ::kill(static_cast<pid_t>(appPid), SIGTERM);
    }
    const auto bound = 3000ms + testsupport::scaledForSanitizer(1000ms);
    if (busPaused) {
        const auto owed = [&] {
            return storedSettings().boolForKey("AppPreference.killSwitchOffPending");
        };
        // Not `becomes`, whose failure asks the driver over the paused bus.
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return !firewallTablePresent() || owed(); }, bound))
            << "the table still loaded and nothing owed " << msSince(quit)
            << " ms after the quit:\n"
            << appOutput();
        ::kill(bus.pid(), SIGCONT);
        busPaused = false;
    }
    ASSERT_TRUE(becomes([&] { return !running(appPid); }));
    const auto took = msSince(quit);
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    if (paused) {
        ASSERT_TRUE(becomes([&] { return Clock::now() - quit >= 4s; }));
        ::kill(helper->pid(), SIGCONT);
        paused = false;
    }
    // The quit's own wait, and time to end the process (slower under a sanitizer).
    EXPECT_LE(took, bound.count()) << "the quit waits 3 s for the helper at most";
    EXPECT_TRUE(printed("velmora: quitting on signal 15") || row.how != QuitRow::How::sigterm);

    const bool owed = storedSettings().boolForKey("AppPreference.killSwitchOffPending");
    const bool left = firewallTablePresent();
    std::cout << "e2e: " << row.name << ": the program was gone " << took
              << " ms after the quit; table " << (left ? "still loaded" : "gone")
              << (owed ? ", its switch-off owed" : "") << "\n";
    if (!left)
        return;
    ASSERT_TRUE(owed) << "a kill switch left behind and nothing owed:\n" << appOutput();
    output.clear();
    const auto started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(firewallBecomes(false));
    const auto gone = msSince(started);
    std::cout << "e2e: " << row.name << ": the next start removed the table " << gone
              << " ms after it began\n";
    EXPECT_LE(gone, 15000);
}

INSTANTIATE_TEST_SUITE_P(
    Quits, KillSwitchQuit,
    ::testing::Values(
        QuitRow{"CtrlQWithABusyDaemon", QuitRow::How::ctrlQ, QuitRow::Daemon::busy},
        QuitRow{"Sigterm", QuitRow::How::sigterm, QuitRow::Daemon::idle},
        QuitRow{"SigtermWithABusyDaemon", QuitRow::How::sigterm, QuitRow::Daemon::busy},
        QuitRow{"CtrlQWithTheDaemonPausedFromTheYes", QuitRow::How::ctrlQ, QuitRow::Daemon::paused},
        QuitRow{"SigtermWithTheBusPaused", QuitRow::How::sigterm, QuitRow::Daemon::idle,
                QuitRow::Bus::paused}),
    [](const ::testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

} // namespace
