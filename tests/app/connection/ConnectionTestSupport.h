#pragma once

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/DataTransmission.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/PublicIpRefreshing.h"
#include "app/connection/ReconnectRefusal.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephManagerAdapter.h"
#include "app/connection/ZephNotificationName.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/CoreDataService.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "tests/app/core/NetworkTestSupport.h"
#include "tests/app/locations/LocationTestSupport.h"
#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace connectiontest {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A firewall client that records its calls ("enable", "disable", "status", "query" for both
// questions of the firewall's state) and answers with `answer` on the calling thread; with
// `holdEnable`, an enable's answer waits in `heldEnable`; while `silent`, the helper does not
// answer (though its socket is there): every call answers false, and firewallState nothing. The
// kill-switch parameters are kept by the base class.
class FakeFirewall : public FirewallManagerProtocol {
public:
    void enableFirewall(const std::string& ipAddress, Completion completion) override {
        if (holdEnable) {
            record("enable (held)", [](bool) {});
            heldEnable = std::move(completion);
            return;
        }
        record("enable" + (ipAddress.empty() ? "" : " " + ipAddress), completion);
    }
    void disableFirewall(Completion completion) override { record("disable", completion); }
    void helperStatus(Completion completion) override { record("status", completion); }
    void isAnyFirewallEnabled(Completion completion) override {
        record("query", [&](bool) { completion(!silent && queryAnswer.value_or(answer)); });
    }
    void firewallState(std::function<void(std::optional<bool>)> completion) override {
        record("query", [&](bool) {
            completion(silent ? std::nullopt : std::optional(queryAnswer.value_or(answer)));
        });
    }
    std::optional<zephhelper::Unanswered> unanswered() const override {
        return silent ? std::optional(zephhelper::Unanswered::silent) : refusal;
    }

    Lines take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

    std::atomic<bool> answer{true};
    // What "query" answers, when it differs from `answer` (set before the calls).
    std::optional<bool> queryAnswer;
    std::atomic<bool> silent{false};
    // The helper closes every connection unanswered (every call answers false).
    std::optional<zephhelper::Unanswered> refusal;
    bool holdEnable = false;
    Completion heldEnable;

private:
    void record(std::string call, const Completion& completion) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        completion(answer && !silent && !refusal);
    }

    std::mutex mutex_;
    Lines calls_;
};

// The app service's public-IP lookup as a recorder: counts the lookups, notes whether each ran
// on the main executor, and answers `answer` (a failure never calls back).
class FakePublicIp : public PublicIpRefreshing {
public:
    explicit FakePublicIp(std::shared_ptr<platform::Executor> main) : main_(std::move(main)) {}

    void fetchPublicIpAddress(AppPreferences, std::function<void(bool)> completion) override {
        ++lookups;
        if (!main_->isCurrent())
            ++offMain;
        if (answer)
            completion(true);
    }

    std::atomic<int> lookups{0};
    std::atomic<int> offMain{0};
    std::atomic<bool> answer{true};
    // What "query" answers, when it differs from `answer` (set before the calls).
    std::optional<bool> queryAnswer;

private:
    std::shared_ptr<platform::Executor> main_;
};

// An engine manager that answers as the test scripts it, on the calling thread, and records
// what it was asked.
class FakeZephManager : public ZephManagerProtocol {
public:
    enum class ConnectAnswer { accept, refuse, refuseWithoutError };

    void setOnDemandConfiguration(
        std::shared_ptr<zephsdk::ZephOnDemandConfiguration> configuration) override {
        onDemand = std::move(configuration);
    }
    std::shared_ptr<zephsdk::ZephOnDemandConfiguration> onDemandConfiguration() const override {
        return onDemand;
    }
    void setDoCheckInternetConnectivity(bool value) override { check = value; }
    bool doCheckInternetConnectivity() const override { return check; }
    void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> value) override {
        credential = std::move(value);
    }
    std::shared_ptr<zephsdk::ZephCredential> zephCredential() const override { return credential; }
    void connect(std::shared_ptr<zephsdk::ZephProperties> properties, Completion completion,
                 ErrorBlock errorBlock) override {
        connected.push_back(properties);
        if (connectAnswer == ConnectAnswer::accept)
            completion(std::string("session"));
        else if (connectAnswer == ConnectAnswer::refuse)
            errorBlock(connectError);
        else
            errorBlock(std::nullopt);
    }
    zephsdk::ZephVPNState getCurrentVPNStatus() const override { return status; }
    void disconnectVPN() override { calls.push_back("disconnect"); }
    void cancelVPN() override { calls.push_back("cancel"); }
    void reconnectVPN() override { calls.push_back("reconnect"); }
    bool hasLastConnection() const override { return lastConnection; }
    std::optional<platform::Error> setUpRefusal() const override { return std::nullopt; }
    std::optional<std::chrono::system_clock::time_point> getConnectedTime() const override {
        return std::nullopt;
    }
    void getConnectedLocation(LocationBlock success, ErrorBlock errorBlock) override {
        answerLocation("connected location", success, errorBlock);
    }
    void getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock) override {
        answerLocation("recommended location", success, errorBlock);
    }
    void updateOnDemandVpnStatus(Completion completion, ErrorBlock) override {
        calls.push_back("on demand");
        completion(std::nullopt);
    }
    std::shared_ptr<const zephsdk::ZephConnectionDetails> zephConnectionDetails() const override {
        return details;
    }

    zephsdk::ZephVPNState status = zephsdk::ZephVPNState::disconnected;
    ConnectAnswer connectAnswer = ConnectAnswer::accept;
    platform::Error connectError{"ZephSDKErrorDomain", 5030, "dial failed"};
    // The answer of both location requests: an error (which may be missing), else the location.
    std::optional<std::optional<platform::Error>> locationError;
    std::shared_ptr<zephcore::ZephLocation> location;
    std::shared_ptr<const zephsdk::ZephConnectionDetails> details;
    std::shared_ptr<zephsdk::ZephOnDemandConfiguration> onDemand;
    std::shared_ptr<zephsdk::ZephCredential> credential;
    bool check = false;
    bool lastConnection = true;
    std::vector<std::shared_ptr<zephsdk::ZephProperties>> connected;
    Lines calls;

private:
    void answerLocation(const char* call, const LocationBlock& success,
                        const ErrorBlock& errorBlock) {
        calls.push_back(call);
        if (locationError)
            errorBlock(*locationError);
        else
            success(location);
    }
};

// One line per ConnectionInfo: the state, then connectedTo, connectedIp, connectionDns, the
// selected and the dialed protocol (quoted, "-" when absent), then the flags that are set
// ("cancelled", "manual", "error").
std::string describe(const ConnectionInfo& info);

// The notifications of the facade and its delegate as they were posted.
class StateRecorder {
public:
    StateRecorder();

    // Every ZephVPNStateNotification so far, described, and every refused automatic reconnect
    // ("refused N", with " kill switch holds"), in their order, forgotten.
    Lines takeStates();
    std::vector<ConnectionInfo> infos();
    // Every notification name so far, forgotten.
    Lines takeNames();
    std::vector<platform::Notification> received();

private:
    std::mutex mutex_;
    std::vector<platform::Notification> received_;
    platform::ObserverToken token_;
};

// A signed-in user (VPN account "vpnuser"), a VPN engine on the virtual clock over the engine
// tests' sample inventory (Germany, France), set up through ZephEngineSetup::configure, the main
// executor on the same virtual clock, an account-server client whose reachability the test sets,
// recording analytics, error reporting, firewall and public-IP lookups, and an empty store of
// troubleshooting texts.
class ConnectionTest : public storetest::StoreTest {
public:
    static constexpr auto findTime = zephsdktest::testFindTime;
    static constexpr auto dialTime = zephsdktest::testDialTime;
    static constexpr auto disconnectTime = zephsdktest::testDisconnectTime;

    void SetUp() override;
    void TearDown() override;

    zephsdk::ZephEngineSettings engineSettings(std::shared_ptr<platform::Executor> engineExecutor);
    // Starts the engine (on `engineExecutor`, the virtual clock's when none) and sets it up as the
    // program does; started again, it is the engine of the program's next run.
    void startEngine(std::shared_ptr<platform::Executor> engineExecutor = nullptr);

    void setReachable(bool reachable);
    // A connect request to Germany as the countries list makes it (protocol options and server
    // filters applied), through the facade's pre-connect checks; records the answer.
    void connectToGermany(bool checkAlreadyConnected = true);
    void connectTo(const std::string& slug, const std::string& name, bool checkAlreadyConnected);
    // The answer callback that connectTo uses: appends "ok" or the error's code to `answers`.
    Zeph::Completion answer();
    // A facade over the fake engine manager and an inventory bridge over `inventory`, with this
    // test's stores and account-server client.
    std::shared_ptr<Zeph> fakeFacade();
    // Connects to Germany with a connection that drops five seconds after it came up.
    void connectToGermanyThatDrops();
    // Runs the main executor in short slices until `done` holds (at most ten seconds): for what
    // another thread finishes without posting to the main executor.
    bool eventually(const std::function<bool()>& done);
    // Runs the virtual clock until the engine has connected.
    void runUntilConnected();
    // The events sent so far, by name.
    Lines eventNames();
    std::optional<nettest::RecordingTracking::Sent> lastEvent(const std::string& name);

    // The request's record as the facade stores it.
    static AppPreferences::LastConnection germanyRequest();

    // The secret key the engine is set up with; none, as a start whose keys file was not usable.
    std::optional<std::string> engineSecretKey = "sdk-secret";
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<nettest::RecordingHub> hub = std::make_shared<nettest::RecordingHub>();
    std::shared_ptr<platform::FakeReachabilityMonitor> reachability =
        std::make_shared<platform::FakeReachabilityMonitor>(
            platform::ReachabilityStatus::Reachable);
    std::shared_ptr<Networking> networking;
    std::shared_ptr<FakeFirewall> firewall = std::make_shared<FakeFirewall>();
    std::shared_ptr<FakePublicIp> publicIp = std::make_shared<FakePublicIp>(executor);
    std::shared_ptr<zephcore::ScriptedLatencySource> latencies =
        std::make_shared<zephcore::ScriptedLatencySource>();
    // The troubleshooting texts' store, a fresh one per test.
    std::shared_ptr<CoreDataService> coreData;
    std::shared_ptr<zephsdk::ZephManager> engine;
    std::shared_ptr<FakeZephManager> fakeManager = std::make_shared<FakeZephManager>();
    std::shared_ptr<locationtest::FakeZephBPCManager> inventory =
        std::make_shared<locationtest::FakeZephBPCManager>();
    std::shared_ptr<Zeph> zeph;
    std::unique_ptr<StateRecorder> recorder;
    User user;
    AppPreferences appPreferences;
    PreservedPreferences preservedPreferences;
    // The answers of the connect requests made through connectTo, described ("ok" or the code).
    Lines answers;
};

} // namespace connectiontest
