/*
 * Plays whole connection attempts against a ZephManager and checks each callback in the order it
 * arrives. Time passes only when a test advances the executor, so sums of findTime, dialTime and
 * disconnectTime decide exactly which step has been reached. The recorder turns callbacks into
 * text lines, and take() returns those gathered so far and empties the record, so an expectation
 * covers just what happened since the previous take(). Dial failures, drops and internet loss are
 * scripted through testControl(), and a dial's script has to be in place before that dial runs.
 * The blocks counter adds up completion and error block calls together.
 */
#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

#include "frameworks/ZephSDK/ZephVPNError.h"

using namespace zephsdk;
using namespace zephsdktest;

namespace {

// The name is passed on unchecked, so a test can also build properties with a protocol the manager
// refuses, as with PPTP below.
std::shared_ptr<ZephProperties> germany(const std::string& protocolName = "IKEV") {
    return ZephProperties::initWithCountry(countryRef("DE"), protocol(protocolName));
}

} // namespace

TEST_F(EngineTest, SuccessfulConnectReportsEachStepAndTheConnection) {
    // The connected time comes from the system clock, not from the executor's time, so it can only
    // be bracketed between two readings. This one must be taken before connecting.
    const auto before = std::chrono::system_clock::now();
    connect(germany());
    // Runs the work that is already due without letting time pass, so the server search is still
    // pending and the state stays at connecting.
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connecting);

    // Stops one millisecond short of the 0.2 s search plus the 1 s dial. The silence here and the
    // report after the next millisecond pin the moment of connection exactly.
    executor->advance(findTime + dialTime - 1ms);
    EXPECT_EQ(recorder->take(), Lines{});
    executor->advance(1ms);
    EXPECT_EQ(recorder->take(), (Lines{"state 3", "connected IKEV"}));
    // Completion and error blocks share this counter, so 1 means that the completion ran once and
    // the error block did not run.
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(recorder->offThread, 0);

    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
    auto connectedAt = manager->getConnectedTime();
    ASSERT_TRUE(connectedAt);
    EXPECT_GE(*connectedAt, before);
    EXPECT_LE(*connectedAt, std::chrono::system_clock::now());

    auto details = recorder->last;
    EXPECT_EQ(details, manager->zephConnectionDetails());
    EXPECT_EQ(details->serverAddress, "de-ber-1.vpn.test");
    EXPECT_EQ(details->serverIp, "10.0.0.11");
    EXPECT_EQ(details->nasIdentifier, "nas-11");
    EXPECT_EQ(details->country, "Germany");
    ASSERT_TRUE(details->city);
    EXPECT_EQ(details->city->name, "Berlin");
    EXPECT_EQ(details->city->country, "DE");
    EXPECT_EQ(details->connectionMethod, "Country");
    EXPECT_EQ(details->connectionAttempts, 1);
    // The session id in the details is the same text that the completion block was given, so a
    // host can match the two.
    EXPECT_EQ(details->sessionId, completionText);
    EXPECT_DOUBLE_EQ(details->timeTakenToFindFastestServer, 0.2);
    // Counted from the start of the attempt and not from the dial: 0.2 s of search plus 1 s of
    // dialling gives 1.2.
    EXPECT_DOUBLE_EQ(details->timeTakenToConnectServer, 1.2);
    EXPECT_EQ(details->fastestServerFindingMethod, "Direct");
    EXPECT_FALSE(details->isFiltered);

    std::shared_ptr<zephcore::ZephLocation> location;
    manager->getConnectedLocation([&](auto l) { location = l; }, [](auto) { FAIL(); });
    executor->runUntilIdle();
    ASSERT_TRUE(location && location->country && location->city && location->server);
    EXPECT_EQ(location->country->country, "DE");
    EXPECT_EQ(location->country->name, "Germany");
    EXPECT_EQ(location->city->cityId, 1001);
    EXPECT_EQ(location->ip, "10.0.0.11");
    EXPECT_EQ(location->server->nasIdentifier, "nas-11");
}

// Scripted failures are used up in order, one per dial: UDP takes 5030, IKEV takes 5077, and IPSEC
// finds none left and connects. Each redialing line names the protocol that has just failed, not
// the one tried next.
TEST_F(EngineTest, FailedDialsFallBackToTheNextProtocolsWhenSwitchingIsAllowed) {
    auto properties = germany("UDP");
    properties->enableProtocolSwitch = true;
    manager->testControl().failNextDial(5030);
    manager->testControl().failNextDial(5077);
    connect(properties);
    // The server is searched for once and kept for the redials, so three dials need 0.2 + 3 × 1 =
    // 3.2 s.
    executor->advance(findTime + 3 * dialTime);
    EXPECT_EQ(recorder->take(),
              (Lines{"completion", "state 2", "connecting", "redialing 5030 after UDP", "state 4",
                     "redialing 5077 after IKEV", "state 4", "state 3", "connected IPSEC"}));
    // Attempts count dials, while the blocks counter stays at 1 because redials belong to the same
    // connect call.
    EXPECT_EQ(recorder->last->connectionAttempts, 3);
    EXPECT_EQ(blocks, 1);
}

TEST_F(EngineTest, AnAttemptWhoseEveryDialFailsEndsWithTheLastDialError) {
    // Without switching, the three dials are the named protocols only.
    auto properties = germany("TCP");
    properties->secondaryProtocol = protocol("TCP");
    properties->tertiaryProtocol = protocol("TCP");
    // Queues 5030, 5031 and 5032. Distinct codes show which failure ends the attempt: the first
    // two lead to a redial, and the third, with no protocol left, is reported as the dial error.
    for (int i = 0; i < 3; ++i)
        manager->testControl().failNextDial(5030 + i);
    connect(properties);
    executor->advance(findTime + 3 * dialTime);
    EXPECT_EQ(recorder->take(),
              (Lines{"completion", "state 2", "connecting", "redialing 5030 after TCP", "state 4",
                     "redialing 5031 after TCP", "state 4", "state 1", "dial error 5032"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
    EXPECT_FALSE(manager->getConnectedTime());
    EXPECT_EQ(recorder->last->connectionAttempts, 3);

    // A single protocol without switching fails at its first dial.
    manager->testControl().failNextDial(5030);
    // The three earlier failures are used up, so the 5030 queued just above meets this attempt's
    // only dial and there is no redialing line.
    connect(germany("TCP"));
    executor->advance(findTime + dialTime);
    EXPECT_EQ(recorder->take(),
              (Lines{"completion", "state 2", "connecting", "state 1", "dial error 5030"}));
}

TEST_F(EngineTest, CancelWhileConnectingReportsACancelledDisconnectAndNothingAfter) {
    // The two moments fall in different phases: 100 ms is halfway through the server search, and
    // 200 + 500 = 700 ms is halfway through the dial. Both must end with the same lines.
    for (auto cancelAt : {findTime / 2, findTime + dialTime / 2}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(cancelAt).count());
        connect(germany());
        executor->advance(cancelAt);
        // Drops the lines of the started attempt, so that the next expectation holds only what the
        // cancel causes.
        recorder->take();
        manager->cancelVPN();
        executor->runUntilIdle();
        EXPECT_EQ(recorder->take(), (Lines{"state 1", "dial error 5104",
                                           "disconnected type=1 manual=1 cancelled=1"}));
        EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
        // Far longer than the rest of the search and dial, so a timer that survived the cancel
        // would show up as a late state or connected line.
        executor->advance(10s);
        EXPECT_EQ(recorder->take(), Lines{});
    }
    // One completion for each of the two passes. A cancel is told through the handlers and the
    // delegate and calls no further block.
    EXPECT_EQ(blocks, 2);

    // Nothing to cancel: nothing happens, also when connected.
    manager->cancelVPN();
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{});
    connectToGermany();
    manager->cancelVPN();
    executor->advance(1500ms);
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
}

TEST_F(EngineTest, DisconnectEndsTheConnectionAfterDisconnecting) {
    connectToGermany();
    manager->disconnectVPN();
    // State 5 is reported without time passing, while state 1 and the disconnected line wait for
    // disconnectTime.
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{"state 5"});
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnecting);
    executor->advance(disconnectTime);
    EXPECT_EQ(recorder->take(), (Lines{"state 1", "disconnected type=1 manual=1 cancelled=0"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
    EXPECT_FALSE(manager->getConnectedTime());
    // The details of the ended connection stay readable after the disconnect, although the
    // connected time is gone.
    EXPECT_EQ(recorder->last->serverAddress, "de-ber-1.vpn.test");

    // Without a connection the location request answers through its error callback. The lambda
    // writes to a local, so the executor has to run before the value is read.
    std::optional<platform::Error> error;
    manager->getConnectedLocation([](auto) { FAIL(); }, [&](auto e) { error = e; });
    executor->runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 5040);

    // A second disconnect has nothing to end.
    manager->disconnectVPN();
    executor->advance(1s);
    EXPECT_EQ(recorder->take(), Lines{});
}

TEST_F(EngineTest, ADroppedConnectionReconnectsToTheSameServer) {
    manager->testControl().dropConnectionAfter(5s);
    connectToGermany();
    executor->advance(5s);
    auto lines = recorder->take();
    // Packet reports from the connected seconds come before the drop, so only the last two lines
    // are compared. This check must stop the test first, because end() - 2 is invalid on a shorter
    // list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ((Lines{lines.end() - 2, lines.end()}),
              (Lines{"state 1", "disconnected type=0 manual=0 cancelled=0"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
    // Kept from the dropped connection to show below that a reconnect reaches the same server
    // under a new session id.
    const auto droppedSession = recorder->last->sessionId;

    manager->reconnectVPN();
    executor->advance(findTime + dialTime);
    // A reconnect has no blocks, so there is no completion line, and it announces itself with
    // state 12 where a connect reports state 2.
    EXPECT_EQ(recorder->take(), (Lines{"state 12", "connecting", "state 3", "connected IKEV"}));
    EXPECT_EQ(recorder->last->nasIdentifier, "nas-11");
    EXPECT_NE(recorder->last->sessionId, droppedSession);
    // The drop was for one connection only.
    executor->advance(10s);
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
}

// The old connection ends with type=2, the value also seen when a connect replaces a connection.
// There is no state 5 and no disconnectTime to wait for: the search and dial time alone is enough
// to be connected again.
TEST_F(EngineTest, ReconnectWhileConnectedEndsTheConnectionFirst) {
    connectToGermany();
    manager->reconnectVPN();
    executor->advance(findTime + dialTime);
    auto lines = recorder->take();
    EXPECT_EQ(lines, (Lines{"state 1", "disconnected type=2 manual=1 cancelled=0", "state 12",
                            "connecting", "state 3", "connected IKEV"}));
}

// Three refusals, each a dial error: 5041 with nothing to reconnect to, 5010 without credentials
// and 5043 during an attempt.
TEST_F(EngineTest, ReconnectIsRefusedWithoutALastConnectionAndDuringAnAttempt) {
    manager->reconnectVPN();
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{"dial error 5041"});
    // Without credentials (the last connection goes with them), as a connect is refused.
    connect(germany());
    executor->advance(findTime + dialTime);
    manager->disconnectVPN();
    executor->advance(disconnectTime);
    manager->setZephCredential(nullptr);
    recorder->take();
    manager->reconnectVPN();
    executor->runUntilIdle();
    // The last connection is gone too at this point, so getting 5010 and not 5041 shows that the
    // credentials are checked first.
    EXPECT_EQ(recorder->take(), Lines{"dial error 5010"});
    manager->setZephCredential(ZephCredential::initWithUsername("user", "secret"));

    connect(germany());
    executor->runUntilIdle();
    recorder->take();
    manager->reconnectVPN();
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{"dial error 5043"});
    executor->advance(findTime + dialTime);
    // The refused reconnect left the running attempt alone: it connects at its usual time.
    EXPECT_EQ(recorder->take(), (Lines{"state 3", "connected IKEV"}));
}

TEST_F(EngineTest, UnreachableInternetIsReportedOnlyWhenTheConnectAskedForTheCheck) {
    manager->testControl().setInternetReachable(false);
    manager->setDoCheckInternetConnectivity(true);
    connect(germany());
    manager->setDoCheckInternetConnectivity(false); // read when connect is called
    executor->advance(findTime + dialTime);
    // The failed check comes after the connected line and is only a report. The connection stays
    // up, as the status below confirms.
    EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting", "state 3",
                                       "connected IKEV", "unable to access internet"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);

    // An automatic reconnect skips the check.
    manager->reconnectVPN();
    executor->advance(findTime + dialTime);
    // has() looks without emptying the record, so the take() that follows is needed to clear these
    // lines before the next step.
    EXPECT_FALSE(recorder->has("unable to access internet"));
    recorder->take();

    // Losing the internet while connected is reported to a connection that checks.
    manager->testControl().setInternetReachable(true);
    manager->setDoCheckInternetConnectivity(true);
    manager->reconnectVPN();
    executor->advance(findTime + dialTime);
    recorder->take();
    manager->testControl().setInternetReachable(false);
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{"unable to access internet"});
}

TEST_F(EngineTest, ConnectDuringAnAttemptIsRefusedWith5043AndTheAttemptGoesOn) {
    connect(germany());
    // Moves past the server search, so the second connect arrives while the first is dialling.
    executor->advance(findTime);
    connect(ZephProperties::initWithCountry(countryRef("FR"), protocol("IKEV")));
    executor->runUntilIdle();
    EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting", "error 5043"}));
    executor->advance(dialTime);
    EXPECT_EQ(recorder->take(), (Lines{"state 3", "connected IKEV"}));
    EXPECT_EQ(recorder->last->country, "Germany");
    // One completion from the first connect and one error block from the refused one.
    EXPECT_EQ(blocks, 2);
}

TEST_F(EngineTest, ConnectWhileConnectedEndsTheConnectionAsConnectionOverConnection) {
    connectToGermany();
    connect(ZephProperties::initWithCountry(countryRef("FR"), protocol("IKEV")));
    executor->advance(findTime + dialTime);
    // The end of the old connection is reported in full before the new connect's completion, so a
    // host never sees two connections overlap.
    EXPECT_EQ(recorder->take(),
              (Lines{"state 1", "disconnected type=2 manual=1 cancelled=0", "completion", "state 2",
                     "connecting", "state 3", "connected IKEV"}));
    EXPECT_EQ(recorder->last->country, "France");
}

TEST_F(EngineTest, RefusedConnectsCallOnlyTheErrorBlockAndChangeNothing) {
    struct Case {
        const char* name;
        // Runs just before the connect and its effect lasts into later cases. The cases that rely
        // on the fixture's credentials therefore come before the ones that remove or replace them.
        std::function<void()> prepare;
        std::shared_ptr<ZephProperties> properties;
        std::int64_t code;
    };
    auto unknown = germany("PPTP");
    const std::vector<Case> cases = {
        {"no properties", [] {}, nullptr, 5011},
        {"unknown protocol", [] {}, unknown, 5012},
        {"no credentials", [this] { manager->setZephCredential(nullptr); }, germany(), 5010},
        {"empty password",
         [this] { manager->setZephCredential(ZephCredential::initWithUsername("user", "")); },
         germany(), 5010},
        {"no secret key",
         [this] {
             // A configuration with no secret key needs a new manager, which starts without
             // credentials or handlers. Both are set again here, so that only the missing key can
             // cause the refusal.
             auto configuration = std::make_shared<zephcore::ZephConfiguration>();
             manager = ZephManager::create(configuration, settings());
             manager->setZephCredential(ZephCredential::initWithUsername("user", "secret"));
             recorder->attach(*manager, recorder);
         },
         germany(), 5001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The counter runs on across cases, so it is reset to let each one expect exactly one
        // block call.
        blocks = 0;
        recorder->take();
        connect(c.properties);
        // Long enough for a search and a dial, so a refused connect that still started an attempt
        // would leave extra lines.
        executor->advance(5s);
        auto lines = recorder->take();
        // The manager created in the last case reports its own initialization, which is no part of
        // the refusal.
        std::erase(lines, "initialized");
        EXPECT_EQ(lines, Lines{"error " + std::to_string(c.code)});
        EXPECT_EQ(blocks, 1);
        EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
    }
}

// The attempt has been accepted by the time the search fails, so the completion runs and the
// failure arrives as a dial error, not through the error block. findTime is enough because nothing
// is dialled. The second pass also shows that a failed attempt does not block the next connect.
TEST_F(EngineTest, ALocationWithoutAServerFailsAfterTheAttemptStarted) {
    for (auto [slug, code] : {std::pair{"ZZ", 5020}, std::pair{"XX", 5021}}) {
        SCOPED_TRACE(slug);
        connect(ZephProperties::initWithCountry(countryRef(slug), protocol("IKEV")));
        executor->advance(findTime);
        EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting", "state 1",
                                           "dial error " + std::to_string(code)}));
    }
}

TEST_F(EngineTest, ByteCountersGrowOnlyWhileConnected) {
    connect(germany());
    executor->advance(findTime + dialTime - 1ms);
    EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting"}));
    // The first millisecond completes the dial, and the three seconds after it bring one report
    // each. The values are running totals that grow by 1000 and 250 per second.
    executor->advance(1ms + 3s);
    EXPECT_EQ(recorder->take(), (Lines{"state 3", "connected IKEV", "packets 1000/250",
                                       "packets 2000/500", "packets 3000/750"}));

    manager->disconnectVPN();
    // Covers the disconnect and several seconds beyond it, and no packets line may appear in
    // either.
    executor->advance(10s);
    EXPECT_EQ(recorder->take(),
              (Lines{"state 5", "state 1", "disconnected type=1 manual=1 cancelled=0"}));

    // A new connection counts from zero.
    connect(germany());
    executor->advance(findTime + dialTime + 1s);
    auto lines = recorder->take();
    EXPECT_EQ(lines.back(), "packets 1000/250");
}

TEST_F(EngineTest, AScriptedDialTakesItsOwnTime) {
    // An empty error makes the dial succeed, and 3 s replaces the usual dial time. The connect
    // time becomes 0.2 + 3 = 3.2 s.
    manager->testControl().scriptDial({std::nullopt, 3s});
    connect(germany());
    executor->advance(findTime + 3s - 1ms);
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connecting);
    executor->advance(1ms);
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
    EXPECT_DOUBLE_EQ(recorder->last->timeTakenToConnectServer, 3.2);
}

TEST_F(EngineTest, EachDialWaitsForTheWillDialHandlerWhichIsToldItsEndpoint) {
    std::vector<ZephEndpoint> told;
    std::function<void()> letGo;
    manager->setWillDialHandler([&](const ZephEndpoint& endpoint, std::function<void()> dial) {
        told.push_back(endpoint);
        // Keeps the go-ahead without calling it, which holds the dial. Each new dial overwrites
        // it, so letGo belongs to the endpoint told last.
        letGo = std::move(dial);
    });
    auto properties = germany("UDP");
    properties->enableProtocolSwitch = true;
    manager->testControl().failNextDial(5030);
    connect(properties);

    // Held: no dial runs, however long it waits.
    executor->advance(findTime + 10 * dialTime);
    EXPECT_EQ(told, (std::vector<ZephEndpoint>{{"10.0.0.11", 1194, "udp", "zeph0"}}));
    EXPECT_EQ(recorder->take(), (Lines{"completion", "state 2", "connecting"}));

    // Let go: the dial takes its time from then. Its failure's redial is another endpoint, told
    // and held the same way. A second go-ahead for one dial starts nothing.
    letGo();
    letGo();
    executor->advance(dialTime);
    EXPECT_EQ(recorder->take(), (Lines{"redialing 5030 after UDP", "state 4"}));
    // The redial after UDP is IKEV, told to the handler as ipsec on port 500.
    EXPECT_EQ(told.back(), (ZephEndpoint{"10.0.0.11", 500, "ipsec", "zeph0"}));
    executor->advance(10 * dialTime);
    // The redial is held as well: neither the earlier go-ahead nor its repeated call carries over
    // to it.
    EXPECT_EQ(recorder->take(), Lines{});
    letGo();
    executor->advance(dialTime);
    EXPECT_EQ(recorder->take(), (Lines{"state 3", "connected IKEV"}));
    // One call per dial: the repeated go-ahead did not make the handler hear of an endpoint twice.
    EXPECT_EQ(told.size(), 2u);

    // Cancelled while held: the go-ahead that comes later dials nothing.
    manager->disconnectVPN();
    executor->advance(disconnectTime);
    connect(germany("TCP"));
    executor->advance(findTime);
    EXPECT_EQ(told.back(), (ZephEndpoint{"10.0.0.11", 443, "tcp", "zeph0"}));
    manager->cancelVPN();
    executor->runUntilIdle();
    recorder->take();
    // This go-ahead belongs to the cancelled TCP dial. The ten dial times after it would reveal a
    // dial that still started.
    letGo();
    executor->advance(10 * dialTime);
    EXPECT_EQ(recorder->take(), Lines{});
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
}
