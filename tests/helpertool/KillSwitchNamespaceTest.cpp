// The kill switch on a real nftables, as root, inside network namespaces made for the test: a
// "client" namespace where the daemon runs and a "server" namespace, joined by a veth pair.
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <future>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <thread>
#include <unistd.h>

using helpertest::NetworkNamespace;
using platform::UniqueFd;
using platform::json::Json;
using zephhelper::FirewallManager;
using namespace std::chrono_literals;

namespace {

constexpr const char* ip = NetworkNamespace::ip;
constexpr const char* nft = NetworkNamespace::nft;
constexpr const char* clientAddress = "10.77.0.1";
constexpr const char* serverAddress = "10.77.0.2";
constexpr const char* otherAddress = "10.77.0.3"; // also in the server namespace
constexpr std::uint16_t serverPort = 5000;
constexpr std::uint16_t otherPort = 5001;
constexpr std::uint16_t clientPort = 6000;

// Callers give the port in host byte order and the address as a dotted IPv4 literal. Zero
// initialisation leaves no stray bytes in the padding handed to the kernel.
sockaddr_in socketAddress(const char* address, std::uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

// Two namespaces joined by a veth pair: "vc" (10.77.0.1) in the client namespace, "vs"
// (10.77.0.2 and 10.77.0.3) in the server namespace.
struct Namespaces {
    Namespaces() {
        // `ip -n <name>` configures a namespace from outside, so the test process itself never has
        // to enter it.
        const auto inNamespace = [](const NetworkNamespace& ns, std::vector<std::string> argv) {
            argv.insert(argv.begin(), {ip, "-n", ns.name()});
            return platform::runProcess(argv).exitStatus == 0;
        };
        ok =
            client.ok() && server.ok() &&
            platform::runProcess({ip, "link", "add", "vc", "netns", client.name(), "type", "veth",
                                  "peer", "name", "vs", "netns", server.name()})
                    .exitStatus == 0 &&
            inNamespace(client, {"addr", "add", std::string(clientAddress) + "/24", "dev", "vc"}) &&
            inNamespace(server, {"addr", "add", std::string(serverAddress) + "/24", "dev", "vs"}) &&
            inNamespace(server, {"addr", "add", std::string(otherAddress) + "/24", "dev", "vs"}) &&
            inNamespace(client, {"link", "set", "vc", "up"}) &&
            inNamespace(server, {"link", "set", "vs", "up"});
    }

    // Both members are constructed before the constructor body runs, so their names are ready when
    // the veth pair is made.
    NetworkNamespace client{"client"};
    NetworkNamespace server{"server"};
    bool ok = false;
};

// Sends a single byte and ignores the result, so whether a datagram got through is judged only at
// the receiving sockets.
void sendTo(const UniqueFd& from, const char* address, std::uint16_t port) {
    const sockaddr_in target = socketAddress(address, port);
    // A datagram the kill switch drops on the way out fails with EPERM; that is expected.
    ::sendto(from.get(), "x", 1, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

using Sender = std::pair<std::string, std::uint16_t>; // address and port

// Datagrams waiting on `socket`, counted per sender address and port.
std::map<Sender, int> receiveFromPorts(const UniqueFd& socket) {
    std::map<Sender, int> senders;
    char byte;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Reads until the first failed receive, which empties the queue. This needs a socket that does
    // not block, or the call would hang once nothing is waiting.
    while (::recvfrom(socket.get(), &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) >=
           0) {
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        ++senders[{text, ntohs(from.sin_port)}];
        // recvfrom overwrites the length with the size of the address it stored, so it is reset
        // before the next call.
        length = sizeof from;
    }
    return senders;
}

// Datagrams waiting on `socket`, counted per sender address.
std::map<std::string, int> receive(const UniqueFd& socket) {
    std::map<std::string, int> senders;
    for (const auto& [sender, count] : receiveFromPorts(socket))
        senders[sender.first] += count;
    return senders;
}

// Turns an operation that answers through a callback into a blocking call. The callback refers to
// a promise on this stack frame, so it must run exactly once: get() has no timeout and waits
// forever without an answer, and a second set_value would throw.
bool await(const std::function<void(FirewallManager::Completion)>& operation) {
    std::promise<bool> answered;
    auto answer = answered.get_future();
    operation([&answered](bool value) { answered.set_value(value); });
    return answer.get();
}

// Fixture that starts a daemon in the client namespace and drives it through a FirewallManager in
// the test process. Sockets opened in both namespaces then show which traffic really passes, so
// the tests judge the effect of the rules and not only their text.
class KillSwitchInNamespaces : public testing::Test {
protected:
    // A skip or a fatal assertion here also keeps the test body from running, so the tests can use
    // every member without checking it. The namespaces come first because both the daemon and the
    // sockets are placed in them.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        namespaces = std::make_unique<Namespaces>();
        if (!namespaces->ok)
            GTEST_SKIP() << "network namespaces cannot be made here";
        // The command prefix from `client.inside` puts the daemon in the client namespace, so the
        // nft it runs changes the same ruleset that the tests read and edit through
        // `namespaces->client`.
        daemon = std::make_unique<helpertest::HelperDaemon>(
            helpertest::HelperDaemon::Options{dir / "helper.sock",
                                              dir / "rules",
                                              nft,
                                              "/bin/false",
                                              namespaces->client.inside({}),
                                              {},
                                              {}});
        ASSERT_TRUE(daemon->listening()) << daemon->errors();

        FirewallManager::Configuration configuration;
        configuration.socketPath = daemon->socket();
        manager = std::make_unique<FirewallManager>(configuration);
        manager->setLogHandler(nullptr);
        // No link named vtun0 is created by these tests, so the rules have to load for a tunnel
        // that does not exist yet.
        manager->setKillSwitchParameters({serverAddress, serverPort, "udp", "vtun0"});

        clientSocket = namespaces->client.udpSocket(clientAddress, clientPort);
        // Only this socket matches the configured server. The next one differs from it in the
        // address alone and the last in the port alone, so a rule that forgot to match either of
        // them would let a datagram reach one of the two.
        toServer = namespaces->server.udpSocket(serverAddress, serverPort);
        toOtherAddress = namespaces->server.udpSocket(otherAddress, serverPort);
        toOtherPort = namespaces->server.udpSocket(serverAddress, otherPort);
        ASSERT_TRUE(clientSocket && toServer && toOtherAddress && toOtherPort);
    }

    // Sends one datagram each way and reports which arrived.
    struct Deliveries {
        // The first three count distinct sender addresses and the last two count datagrams. With
        // one datagram sent on each path, both come out as 0 or 1.
        int toServer = 0, toOtherAddress = 0, toOtherPort = 0;
        int fromServer = 0, fromOtherAddress = 0;
    };
    // Sends on all five paths before waiting, so a single pause covers them all, then drains the
    // four sockets. The draining matters: an exchange that left datagrams queued would have them
    // counted by the next one.
    Deliveries exchangeDatagrams() {
        sendTo(clientSocket, serverAddress, serverPort);
        sendTo(clientSocket, otherAddress, serverPort);
        sendTo(clientSocket, serverAddress, otherPort);
        sendTo(toServer, clientAddress, clientPort);
        sendTo(toOtherAddress, clientAddress, clientPort);
        std::this_thread::sleep_for(300ms);
        // Not const because operator[] is used below: it inserts a zero for an address that sent
        // nothing, which is just the count wanted for a blocked peer.
        auto fromPeers = receive(clientSocket);
        return {int(receive(toServer).size()), int(receive(toOtherAddress).size()),
                int(receive(toOtherPort).size()), fromPeers[serverAddress],
                fromPeers[otherAddress]};
    }

    // Takes no parameters, so a test that wants another server or protocol calls
    // setKillSwitchParameters on the manager first. Returns only after the completion has been
    // called.
    bool enable() {
        return await([&](auto done) { manager->enableFirewall("", std::move(done)); });
    }
    bool disable() {
        return await([&](auto done) { manager->disableFirewall(std::move(done)); });
    }

    // Members are destroyed in reverse order: the sockets and the manager go first, then the
    // daemon the manager talks to, then the namespaces the daemon runs in, and last the directory
    // that holds its socket. Keep that order when adding members.
    testsupport::TempDir dir{"helper-netns"};
    std::unique_ptr<Namespaces> namespaces;
    std::unique_ptr<helpertest::HelperDaemon> daemon;
    std::unique_ptr<FirewallManager> manager;
    UniqueFd clientSocket, toServer, toOtherAddress, toOtherPort;
};

} // namespace

TEST_F(KillSwitchInNamespaces, LetsTheServerThroughAndDropsEverythingElse) {
    // Baseline without the kill switch: all five paths must deliver, giving a sum of 5. Without
    // it, the zeros expected below could just as well come from a broken link or an unbound
    // socket.
    const Deliveries open = exchangeDatagrams();
    ASSERT_EQ(open.toServer + open.toOtherAddress + open.toOtherPort + open.fromServer +
                  open.fromOtherAddress,
              5);

    ASSERT_TRUE(enable()) << daemon->output();
    EXPECT_TRUE(await([&](auto done) { manager->isAnyFirewallEnabled(std::move(done)); }));
    const Deliveries closed = exchangeDatagrams();
    EXPECT_EQ(closed.toServer, 1);
    EXPECT_EQ(closed.fromServer, 1);
    EXPECT_EQ(closed.toOtherAddress, 0);
    EXPECT_EQ(closed.toOtherPort, 0);
    EXPECT_EQ(closed.fromOtherAddress, 0);

    helpertest::RawClient client(daemon->socket());
    // The raw reply is 0 for the server the loaded rules name and 1 for another address, the
    // reverse of how a boolean would read.
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", serverAddress}).reply, Json::array({0}));
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", "10.99.0.9"}).reply, Json::array({1}));

    ASSERT_TRUE(disable());
    EXPECT_FALSE(await([&](auto done) { manager->isAnyFirewallEnabled(std::move(done)); }));
    // The paths that were closed must open again, which shows that disabling removed the rules and
    // did not merely change the reported state.
    const Deliveries reopened = exchangeDatagrams();
    EXPECT_EQ(reopened.toOtherAddress, 1);
    EXPECT_EQ(reopened.fromOtherAddress, 1);
}

// Edits the ruleset with nft directly, behind the daemon's back. An answer remembered from the
// last enable would be wrong after each deletion here.
TEST_F(KillSwitchInNamespaces, ChangesToTheRulesetByOthersAreSeenAtOnce) {
    const auto anyEnabled = [&] {
        return await([&](auto done) { manager->isAnyFirewallEnabled(std::move(done)); });
    };
    const auto& ns = namespaces->client;
    ASSERT_TRUE(enable());
    EXPECT_TRUE(anyEnabled());
    ASSERT_TRUE(ns.run({nft, "delete", "table", "inet", "velmora"}));
    EXPECT_FALSE(anyEnabled());
    // An empty table with the right family and name already counts as enabled, so the answer
    // depends on the table being there and not on its contents.
    ASSERT_TRUE(ns.run({nft, "add", "table", "inet", "velmora"}));
    EXPECT_TRUE(anyEnabled());
    // A change elsewhere in the ruleset does not confuse it either.
    ASSERT_TRUE(ns.run({nft, "add", "table", "ip", "elsewhere"}));
    EXPECT_TRUE(anyEnabled());
    ASSERT_TRUE(ns.run({nft, "flush", "ruleset"}));
    EXPECT_FALSE(anyEnabled());
}

TEST_F(KillSwitchInNamespaces, NothingSlipsThroughWhileTheRulesAreReloaded) {
    ASSERT_TRUE(enable()) << daemon->output();

    std::atomic<bool> stop{false};
    // Started only after the first enable, so no probe is sent while the paths are still open.
    // Three of the four datagrams in each round are forbidden and the last is allowed. The main
    // thread does not read these sockets until the probe has been joined.
    std::thread probe([&] {
        while (!stop) {
            sendTo(clientSocket, otherAddress, serverPort);
            sendTo(clientSocket, serverAddress, otherPort);
            sendTo(toOtherAddress, clientAddress, clientPort);
            sendTo(clientSocket, serverAddress, serverPort);
            std::this_thread::sleep_for(100us);
        }
    });
    // Failures are counted and checked after the join. A fatal assertion inside the loop would
    // leave the function with the thread still joinable, and its destructor would then end the
    // whole process.
    int reloaded = 0;
    for (int i = 0; i < 100; ++i)
        reloaded += enable() ? 1 : 0;
    stop = true;
    probe.join();
    // Gives datagrams sent just before the stop time to arrive; reading at once could miss one
    // that slipped through.
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(reloaded, 100);
    EXPECT_TRUE(receive(toOtherAddress).empty());
    EXPECT_TRUE(receive(toOtherPort).empty());
    EXPECT_EQ(receive(clientSocket).count(otherAddress), 0u);
    EXPECT_FALSE(receive(toServer).empty()); // the allowed path kept working throughout
}

TEST_F(KillSwitchInNamespaces, OtherTablesAreNeverTouched) {
    // Tables of other owners: one with a named set and a hooked chain, the other with a chain that
    // has no hook. No packet reaches an unhooked chain, so its counter stays at zero and the
    // listings below can be compared as plain text.
    const std::string otherTables =
        "table inet other {\n"
        "    set blocked { type ipv4_addr; elements = { 192.0.2.1 } }\n"
        "    chain out { type filter hook output priority 10; policy accept; ip daddr @blocked "
        "drop; }\n"
        "}\n"
        "table ip legacy { chain c { counter; }; }\n";
    ASSERT_TRUE(namespaces->client.run({nft, "-f", "-"}, otherTables));
    const std::string before = namespaces->client.output({nft, "list", "ruleset"});

    ASSERT_TRUE(enable());
    const std::string during = namespaces->client.output({nft, "list", "tables"});
    EXPECT_THAT(during, testing::HasSubstr("table inet other"));
    EXPECT_THAT(during, testing::HasSubstr("table ip legacy"));
    EXPECT_THAT(during, testing::HasSubstr("table inet velmora"));

    ASSERT_TRUE(disable());
    // Compares the complete listing, so a lost set element or a changed priority would show up as
    // well as a missing table.
    EXPECT_EQ(namespaces->client.output({nft, "list", "ruleset"}), before);
    // Disabling again is harmless and still leaves them alone.
    EXPECT_TRUE(disable());
    EXPECT_EQ(namespaces->client.output({nft, "list", "ruleset"}), before);
}

TEST_F(KillSwitchInNamespaces, OnlyTheKillSwitchsOwnRulesAreLoaded) {
    ASSERT_TRUE(
        namespaces->client.run({nft, "-f", "-"}, "table ip other { chain c { counter; }; }\n"));
    ASSERT_TRUE(enable());
    // Taken with the kill switch loaded, so the comparisons below also show that a refused text
    // leaves the rules already in force in place.
    const std::string before = namespaces->client.output({nft, "list", "ruleset"});
    const std::string own =
        *zephhelper::killSwitchRuleText({serverAddress, serverPort, "udp", "vtun0"});
    // The anchor must occur word for word in the generated text. If it does not, find returns
    // npos, adding the anchor's size wraps round to a small offset, and the text lands in the
    // wrong place. When the generator's wording or indentation changes, the anchors have to
    // follow.
    const auto insertedAfter = [&](const std::string& anchor, const std::string& text) {
        std::string result = own;
        return result.insert(result.find(anchor) + anchor.size(), text);
    };
    // Here a missing `from` makes replace throw std::out_of_range, so outdated wording ends the
    // test instead of sending the rules unaltered.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string result = own;
        return result.replace(result.find(from), from.size(), to);
    };
    // Apart from the netdev table, which stands alone, each text is the generated one with a
    // single change. They cover an extra hooked chain, another family, a different priority, a
    // second table, a command inside the table, an unused chain, a jump and one more accept. Even
    // the chain that nothing calls must be refused.
    const std::string refused[] = {
        insertedAfter("table inet velmora {\n",
                      "    chain nat {\n        type nat hook output priority -100; policy "
                      "accept;\n        tcp dport 443 redirect to :4443\n    }\n"),
        "table netdev velmora {\n    chain ingress {\n        type filter hook ingress device "
        "\"vc\" priority -500; policy drop;\n        drop\n    }\n}\n",
        replaced("hook output priority filter", "hook output priority -1000"),
        own + "table inet second {\n    chain output {\n        type filter hook output priority "
              "0; policy drop;\n    }\n}\n",
        insertedAfter("table inet velmora {\n", "    flush ruleset\n"),
        insertedAfter("table inet velmora {\n", "    chain mine {\n        accept\n    }\n"),
        insertedAfter("        oifname \"lo\" accept\n", "        jump mine\n"),
        insertedAfter("        oifname \"lo\" accept\n", "        tcp dport 443 accept\n"),
    };
    // Talks to the daemon directly, so the altered texts reach it exactly as written.
    helpertest::RawClient client(daemon->socket());
    for (const auto& text : refused) {
        EXPECT_EQ(client.request({"enableFirewall", text}).reply, Json::array({-1})) << text;
        EXPECT_EQ(namespaces->client.output({nft, "list", "ruleset"}), before) << text;
    }

    const zephhelper::KillSwitchParameters accepted[] = {
        {serverAddress, serverPort, "udp", "vtun0"},
        {serverAddress, 443, "tcp", "vtun0"},
        {serverAddress, serverPort, "udp", ""},
        {"2001:db8::2", 51820, "udp", "wg0"},
        {"2001:db8::2", 443, "tcp", ""},
    };
    for (const auto& parameters : accepted) {
        const std::string text = *zephhelper::killSwitchRuleText(parameters);
        EXPECT_EQ(client.request({"enableFirewall", text}).reply, Json::array({0})) << text;
        const std::string table =
            namespaces->client.output({nft, "list", "table", "inet", "velmora"});
        EXPECT_THAT(table, testing::HasSubstr("daddr " + parameters.serverAddress + " " +
                                              parameters.serverProtocol + " dport " +
                                              std::to_string(parameters.serverPort)));
        // Checked both ways: vtun0 must be listed when it is the tunnel and absent when it is not.
        // The third case follows two that name vtun0, so it also shows that an enable replaces the
        // earlier rules rather than adding to them.
        EXPECT_EQ(table.find("vtun0") != std::string::npos, parameters.tunnelInterface == "vtun0");
    }
    EXPECT_THAT(namespaces->client.output({nft, "list", "tables"}),
                testing::HasSubstr("table ip other"));
}

namespace {

// Raw ESP packets waiting on `socket`.
int espPackets(const UniqueFd& socket) {
    char packet[256];
    int count = 0;
    // Counts until the first failed receive, so like the UDP readers it needs a socket that does
    // not block. Packets are consumed, and each is counted once even if it is longer than the
    // buffer.
    while (::recv(socket.get(), packet, sizeof packet, 0) >= 0)
        ++count;
    return count;
}

} // namespace

TEST_F(KillSwitchInNamespaces, IpsecReachesItsServerOnBothIkePortsAndAsEspAndNothingElse) {
    auto& server = namespaces->server;
    const UniqueFd ike = server.udpSocket(serverAddress, 500);
    const UniqueFd natTraversal = server.udpSocket(serverAddress, 4500);
    const UniqueFd ikeElsewhere = server.udpSocket(otherAddress, 500);
    const UniqueFd espAtServer = server.espSocket(serverAddress);
    const UniqueFd espElsewhere = server.espSocket(otherAddress);
    const UniqueFd espAtClient = namespaces->client.espSocket(clientAddress);
    ASSERT_TRUE(ike && natTraversal && ikeElsewhere && espAtServer && espElsewhere && espAtClient);
    const auto sendEsp = [](const UniqueFd& from, const char* address) {
        // Raw ESP has no ports, so the port in the address is left at 0.
        const sockaddr_in target = socketAddress(address, 0);
        const char packet[16] = {0, 0, 1, 0, 0, 0, 0, 1}; // an SPI and a sequence number
        ::sendto(from.get(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target);
    };

    // Dialled on IKE's first port: after the switch both ports and ESP pass, both ways.
    manager->setKillSwitchParameters({serverAddress, 500, "ipsec", "vtun0"});
    ASSERT_TRUE(enable()) << daemon->output();
    sendTo(clientSocket, serverAddress, 500);
    sendTo(clientSocket, serverAddress, 4500);
    sendTo(clientSocket, serverAddress, otherPort);
    sendTo(clientSocket, otherAddress, 500);
    sendEsp(espAtClient, serverAddress);
    sendEsp(espAtClient, otherAddress);
    sendTo(ike, clientAddress, clientPort);
    sendTo(natTraversal, clientAddress, clientPort);
    sendTo(toServer, clientAddress, clientPort); // the server, but from another port
    sendEsp(espAtServer, clientAddress);
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(receive(ike).size(), 1u);
    EXPECT_EQ(receive(natTraversal).size(), 1u);
    EXPECT_EQ(receive(toOtherPort).size(), 0u);
    EXPECT_EQ(receive(ikeElsewhere).size(), 0u);
    EXPECT_EQ(espPackets(espAtServer), 1);
    EXPECT_EQ(espPackets(espElsewhere), 0);
    EXPECT_EQ(espPackets(espAtClient), 1);
    // Compares ports as well as addresses. The datagram sent from port 5000 of the same server
    // would be a third entry here, while `receive` would hide it by adding it to the two allowed
    // ones.
    EXPECT_EQ(receiveFromPorts(clientSocket),
              (std::map<Sender, int>{{{serverAddress, 500}, 1}, {{serverAddress, 4500}, 1}}));
}

TEST_F(KillSwitchInNamespaces,
       ATunnelThatLeadsToTheServerOrABroadcastServerIsRefusedWithTheReason) {
    helpertest::RawClient client(daemon->socket());
    const auto& ns = namespaces->client;
    // Beside "vc", which carries the route to the server: network links (a veth pair "vE" and
    // "vF" that carries the default route, a bridge and a VLAN on "vc") and tunnel devices.
    ASSERT_TRUE(ns.run({ip, "link", "add", "vE", "type", "veth", "peer", "name", "vF"}));
    ASSERT_TRUE(ns.run({ip, "addr", "add", "10.78.0.1/24", "dev", "vE"}));
    ASSERT_TRUE(ns.run({ip, "link", "set", "vE", "up"}));
    ASSERT_TRUE(ns.run({ip, "link", "set", "vF", "up"}));
    ASSERT_TRUE(ns.run({ip, "route", "add", "default", "via", "10.78.0.2", "dev", "vE"}));
    ASSERT_TRUE(ns.run({ip, "link", "add", "br7", "type", "bridge"}));
    // Where the kernel has VLANs.
    const bool vlan =
        ns.run({ip, "link", "add", "link", "vc", "name", "vc.7", "type", "vlan", "id", "7"});
    ASSERT_TRUE(ns.run({ip, "tuntap", "add", "dev", "tun7", "mode", "tun"}));
    ASSERT_TRUE(ns.run({ip, "tuntap", "add", "dev", "tap7", "mode", "tap"}));
    const auto networkLink = [](const std::string& tunnel) {
        return "enableFirewall refused: the tunnel " + tunnel +
               " is an Ethernet or wireless link, not a tunnel device";
    };
    // Each case: the parameters and the reason of the refusal, or nothing when they are loaded.
    using Case = std::pair<zephhelper::KillSwitchParameters, std::optional<std::string>>;
    // Sends the rules for one case and compares the reply, the last log line and the loaded table.
    // A fatal assertion in the lambda returns from the lambda alone, so the later cases still run;
    // the one on the logs keeps back() from being called on an empty list.
    const auto check = [&](const Case& each) {
        const auto& [parameters, reason] = each;
        const auto exchange =
            client.request({"enableFirewall", *zephhelper::killSwitchRuleText(parameters)});
        const std::string table = ns.output({nft, "list", "table", "inet", "velmora"});
        if (reason) {
            EXPECT_EQ(exchange.reply, Json::array({-1})) << *reason;
            ASSERT_FALSE(exchange.logs.empty());
            EXPECT_EQ(exchange.logs.back(), *reason);
            EXPECT_THAT(table, testing::Not(testing::HasSubstr("oifname \"" +
                                                               parameters.tunnelInterface + "\"")));
        } else {
            EXPECT_EQ(exchange.reply, Json::array({0})) << parameters.tunnelInterface;
            EXPECT_THAT(
                table, testing::HasSubstr("oifname \"" + parameters.tunnelInterface + "\" accept"));
            // Removes what was just loaded, so the next case starts without the kill switch and a
            // refusal cannot be confused with rules left behind.
            ASSERT_TRUE(ns.run({nft, "delete", "table", "inet", "velmora"}));
        }
    };

    // 10.77.0.255 is the broadcast address of the server's network. A network link is never a
    // tunnel, whichever link the server is routed through; a tunnel device is, and so is a
    // tunnel not made yet.
    std::vector<Case> routed = {
        {{serverAddress, serverPort, "udp", "vc"},
         "enableFirewall refused: the tunnel vc is the interface that leads to 10.77.0.2"},
        {{serverAddress, 0, "ipsec", "vc"},
         "enableFirewall refused: the tunnel vc is the interface that leads to 10.77.0.2"},
        {{"10.77.0.255", serverPort, "udp", "vtun0"},
         "enableFirewall refused: 10.77.0.255 is a broadcast address here, not a server's"},
        {{serverAddress, serverPort, "udp", "vE"}, networkLink("vE")},
        {{serverAddress, serverPort, "udp", "br7"}, networkLink("br7")},
        {{serverAddress, 0, "ipsec", "vtun0"}, std::nullopt},
        {{serverAddress, serverPort, "udp", "tun7"}, std::nullopt},
        {{serverAddress, serverPort, "udp", "tap7"}, std::nullopt},
    };
    if (vlan)
        routed.push_back({{serverAddress, serverPort, "udp", "vc.7"}, networkLink("vc.7")});
    for (const auto& each : routed)
        check(each);

    // No route leads to the server (offline, or none of its address family, here after an IPv4
    // default route through "vc"): a tunnel not made yet, or a tunnel device, is what an enable
    // before the network is back names.
    ASSERT_TRUE(ns.run({ip, "route", "del", "default"}));
    const Case offline[] = {
        {{"192.0.2.1", 1194, "udp", "vc"}, networkLink("vc")},
        {{"192.0.2.1", 0, "ipsec", "tap7"}, std::nullopt},
        {{"192.0.2.1", 1194, "udp", "wg7"}, std::nullopt},
    };
    for (const auto& each : offline)
        check(each);
    // The new default route leads through vc but is IPv4 only, so it must not be taken as a route
    // to the IPv6 servers below.
    ASSERT_TRUE(ns.run({ip, "route", "replace", "default", "via", serverAddress}));
    const Case noRouteOfItsFamily[] = {
        {{"2001:db8::1", 1194, "udp", "vc"}, networkLink("vc")},
        {{"2001:db8::1", 51820, "udp", "wg7"}, std::nullopt},
        {{"2001:db8::1", 1194, "udp", "tun7"}, std::nullopt},
    };
    for (const auto& each : noRouteOfItsFamily)
        check(each);
}

TEST_F(KillSwitchInNamespaces, ATunnelTheKernelCannotBeAskedAboutIsRefusedWithTheReason) {
    // A daemon that cannot ask the kernel about network links, in the same namespace.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Runs beside the fixture's daemon on its own socket, with the failure library preloaded.
    // Sanitizer options already set are kept and the extra one is appended after a colon: `a=1`
    // becomes `a=1:verify_asan_link_order=0`. When the variable is unset, the extra option stands
    // alone.
    helpertest::HelperDaemon blind(helpertest::HelperDaemon::Options{
        dir / "blind.sock",
        dir / "rules",
        nft,
        "/bin/false",
        namespaces->client.inside(
            {"/usr/bin/env", "LD_PRELOAD=" + helpertest::linkLookupFailureShimLibrary().string(),
             // In a sanitizer build the daemon carries the sanitizer's runtime, which wants to
             // come first.
             std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") +
                 "verify_asan_link_order=0"}),
        {},
        {}});
    ASSERT_TRUE(blind.listening()) << blind.errors();
    helpertest::RawClient client(blind.socket());
    // A tunnel not made yet beside a server routed through "vc", and "vc" itself when no route
    // leads to the server: what they are cannot be told.
    const std::pair<std::string, std::string> cases[] = {{"10.77.0.9", "vtun0"},
                                                         {"192.0.2.1", "vc"}};
    for (const auto& [server, tunnel] : cases) {
        const auto exchange =
            client.request({"enableFirewall",
                            *zephhelper::killSwitchRuleText({server, serverPort, "udp", tunnel})});
        EXPECT_EQ(exchange.reply, Json::array({-1})) << tunnel;
        ASSERT_FALSE(exchange.logs.empty());
        EXPECT_EQ(exchange.logs.back(), "enableFirewall refused: what the tunnel " + tunnel +
                                            " is cannot be told: the kernel cannot be asked: "
                                            "Permission denied");
        // Listing a table that does not exist makes nft fail, so a false result means that nothing
        // was loaded.
        EXPECT_FALSE(namespaces->client.run({nft, "list", "table", "inet", "velmora"})) << tunnel;
    }
    // Without a tunnel there is nothing to ask.
    EXPECT_EQ(client
                  .request({"enableFirewall", *zephhelper::killSwitchRuleText(
                                                  {serverAddress, serverPort, "udp", ""})})
                  .reply,
              Json::array({0}));
}
