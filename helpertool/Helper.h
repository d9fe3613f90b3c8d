#pragma once

#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "helpertool/ClientChecks.h"
#include "helpertool/EventSummary.h"
#include "helpertool/FirewallState.h"
#include "helpertool/HelperQueue.h"
#include "helpertool/KillSwitchOwnership.h"
#include "helpertool/ListingTrace.h"
#include "helpertool/PacketFilter.h"
#include "helpertool/PeerAuthorization.h"
#include "helpertool/PeerProcess.h"
#include "helpertool/SignatureCache.h"
#include "platform/crypto/Crypto.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The helper daemon: one event loop that accepts authorised clients on the listening socket,
// answers their commands and ends `idleExit` after the last client has gone. The loop itself
// never waits on a child process or a directory lookup: those run beside it.
//
// A connection is accepted when its peer is root or a member of the client group (from the
// socket's peer credentials) and, second, runs an executable signed like the daemon (checked
// once per version of the executable file). Both checks run beside the loop (ClientChecks), one
// at a time per user, and the connection waits for them without being read; a user whose answer
// is kept (PeerAuthorization) is refused at once. A connection that has sent part of a request,
// or nothing since it was accepted or answered, must complete a frame within `frameTimeout`; one
// whose request waits for the daemon is never closed for it.
//
// The trace: what a client asks, however often, however put and on however many connections,
// cannot flood it. Refusing costs no line of its own: refused connections and refused requests
// are each summarised per user and interval (EventSummary). Of the lines a client's connections
// and changes cost (the check of an accepted connection, its close for want of a request, a change
// that gives way), each user's first of an interval is written in full and the rest are counted
// per user into one line an interval. nft's listings reach the trace only when the ruleset changed,
// at most one of each kind an interval (ListingTrace). Whatever of that an interval still holds is
// written when the daemon ends, after its last client or when it is asked to stop.
//
// Fairness: at most `maxConnections` are open at once (more wait in the listening socket's
// queue); users other than root hold at most `maxConnectionsPerUser` each and together leave
// `connectionsKeptForRoot` free, so root always finds a place. Each connection has one request
// answered at a time, and each turn of the loop takes at most `requestsPerTurn` of its requests,
// so a client that queues thousands delays the others by a few answers at most. Table changes
// (and unloading) run one at a time on a queue of their own, where each user has at most one
// change waiting: a later change of the same user takes its place, and the requests of the
// replaced change get the answer of the change that replaced it, told that they were replaced.
// Status requests run on another queue, never behind a change, and are answered from what the
// daemon knows of its table (FirewallState), not by running nft each time. They tell a user other
// than root nothing of another user's kill switch beyond whether one is loaded, and no client
// any of nft's listings.
class Helper {
public:
    struct Settings {
        PacketFilter packetFilter;
        std::filesystem::path systemctl;
        std::string clientGroup;
        // Of the lines that summarise what clients repeat (EventSummary).
        std::chrono::milliseconds summaryInterval{std::chrono::seconds(10)};
        std::chrono::milliseconds idleExit = defaultIdleExit;
        // How the process at the other end of a connection is found; tests force the way of
        // kernels before 6.5.
        PeerProcess::Identification peerIdentification = PeerProcess::Identification::peerPidfd;
        // Readable when the daemon is asked to stop (a signalfd of the stop signals); it then
        // ends as after its last client, writing what its summaries still hold.
        platform::UniqueFd stop = {};
    };

    // Longer than the pause between the calls of a client that asks every second or two, so
    // such a client does not start the daemon again for each call.
    static constexpr std::chrono::milliseconds defaultIdleExit{std::chrono::seconds(10)};

    Helper(platform::UniqueFd listener, Settings settings);

    // Serves clients until the quit rule or a stop ends the loop; the process's exit status.
    int run();

    static constexpr std::chrono::milliseconds shouldQuitCheckInterval{1000};
    static constexpr std::chrono::milliseconds frameTimeout{2000};
    static constexpr std::size_t maxConnections = 64;
    static constexpr std::size_t maxConnectionsPerUser = 8;
    static constexpr std::size_t connectionsKeptForRoot = 4;
    static constexpr int requestsPerTurn = 4;

private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        platform::UniqueFd socket;
        uid_t uid = 0;            // the peer's user when it connected
        std::uint64_t ticket = 0; // names it to its check and to the queues
        timespec acceptedAt{};    // CLOCK_BOOTTIME
        bool checked = false;     // its check has passed; until then it is not read
        bool busy = false;        // a request of it is on a queue
        platform::ipc::FrameDecoder decoder;
        std::string output;
        Clock::time_point deadline; // for the next complete frame
        bool closing = false;       // nothing more is read: goes once it is answered
        bool closed = false;

        // A received request waits for its turn, and the client reads its answers.
        bool ready() const;
        // The client waits for the daemon, which then closes nothing for want of a frame.
        bool waitsForDaemon() const { return busy || ready(); }
    };

    // What a request sends back, in order: its texts, then its reply.
    class Response {
    public:
        void sendLog(std::string_view text);
        void reply(platform::json::Json value);
        // Replies -1 after `why` (a refusal or a failure), as every -1 is.
        void replyMinusOne(std::string_view why);
        // Replies the exit status of `tool`, which `command` ran for `doing`; when the tool
        // failed or could not be run (-1), after the one text that says so.
        void replyExitStatus(std::string_view command, std::string_view tool,
                             std::string_view doing, int status);
        HelperQueue::Messages take() { return std::move(messages_); }

    private:
        HelperQueue::Messages messages_;
    };

    // The part of a request that runs on a queue.
    struct Work {
        HelperQueue* queue = nullptr;
        HelperQueue::Job job;
        std::optional<std::uint64_t> key; // replaces the job waiting under the same key
    };

    void acceptConnections();
    // Whether `uid` may have another connection now (its checks follow).
    bool shouldAcceptNewConnection(uid_t uid);
    // Why `uid` may not have another connection now; nothing when it may.
    std::optional<std::string> slotRefusal(uid_t uid) const;
    // Runs on a check thread: why the peer may not be served; nothing when it may.
    std::optional<std::string> isValid(uid_t uid, const PeerProcess::Connection& peer);
    // Whether a stop signal has come (and says which).
    bool stopAsked();
    // Takes in the outcomes of finished checks.
    void finishChecks();
    // Hands the answers of finished jobs to their connections.
    void finishJobs(HelperQueue& queue);
    void deliver(Connection& connection, std::optional<std::int64_t> id,
                 const HelperQueue::Messages& messages);
    void receive(Connection& connection);
    // Answers up to `requestsPerTurn` of the connection's received requests.
    void serve(Connection& connection);
    void flush(Connection& connection);
    void closeExpiredConnections(Clock::time_point now);
    void removeClosedConnections();
    Clock::time_point nextWakeUp(Clock::time_point now) const;

    void dispatchCommand(Connection& connection, const std::string& frame);
    // Answers what it can at once; the rest is returned to run on a queue.
    std::optional<Work> runCommand(uid_t uid, Response& response,
                                   const std::vector<std::string>& arguments);
    std::optional<Work> enableFirewall(uid_t uid, Response& response, const std::string& ruleText);

    // On the change queue.
    HelperQueue::Messages loadKillSwitch(uid_t uid,
                                         const zephhelper::KillSwitchParameters& parameters,
                                         const std::string& rules);
    // Removes the kill switch `uid` may change; with `onlyOf`, only when no table is loaded or
    // the one loaded is that user's.
    HelperQueue::Messages removeKillSwitch(uid_t uid, std::optional<uid_t> onlyOf = std::nullopt);
    HelperQueue::Messages unloadHelper();
    // Why a change was refused: as traced, and as told to the client, which learns no other
    // user's uid.
    struct Refusal {
        std::string traced;
        std::string told;
    };
    // Why `uid` may not replace or remove the loaded kill switch (with `onlyOf`: one loaded
    // that is not that user's); nothing when it may.
    std::optional<Refusal> changeRefusal(uid_t uid, std::optional<uid_t> onlyOf = std::nullopt);
    // Why the parameters may not be loaded on this machine's routes and links; nothing when
    // they may.
    static std::optional<std::string>
    routeRefusal(const zephhelper::KillSwitchParameters& parameters);

    // On the status queue.
    // Whether `uid` is told about the loaded kill switch: root about anyone's, any other user
    // about its own only.
    bool toldOfLoadedTable(uid_t uid) const;
    int checkPfEnabled();
    void checkRulesContain(Response& response, uid_t uid, int status, const std::string& pattern);

    platform::UniqueFd listener_;
    PacketFilter packetFilter_;
    FirewallState state_{packetFilter_};
    std::filesystem::path systemctl_;
    std::chrono::milliseconds idleExit_;
    PeerAuthorization authorization_;
    KillSwitchOwnership ownership_;
    EventSummary connectionRefusals_;
    EventSummary requestRefusals_;
    EventSummary acceptedConnections_;
    EventSummary expiredConnections_;
    EventSummary replacedChanges_;
    const std::array<EventSummary*, 5> summaries_{&connectionRefusals_, &requestRefusals_,
                                                  &acceptedConnections_, &expiredConnections_,
                                                  &replacedChanges_};
    ListingTrace listings_;
    platform::UniqueFd stop_;
    // The daemon's own signer list, or why it could not be read (then every peer is refused).
    std::optional<std::vector<platform::crypto::Bytes>> ownSigners_;
    std::string ownSignatureError_;
    SignatureCache signatures_;
    PeerProcess::Identification peerIdentification_;
    std::vector<std::unique_ptr<Connection>> connections_; // in order of acceptance
    std::uint64_t lastTicket_ = 0;
    bool shouldQuit_ = false;
    Clock::time_point quitAt_;
    // Last, so their threads have ended before anything they use goes.
    ClientChecks checks_;
    HelperQueue changes_{"helper-changes"};
    HelperQueue status_{"helper-status"};
};
