#pragma once

#include "helpertool/ClientChecks.h"
#include "helpertool/FirewallState.h"
#include "helpertool/KillSwitchOwnership.h"
#include "helpertool/PacketFilter.h"
#include "helpertool/PeerAuthorization.h"
#include "helpertool/PeerProcess.h"
#include "helpertool/RefusalSummary.h"
#include "helpertool/SignatureCache.h"
#include "platform/crypto/Crypto.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The helper daemon: one event loop that accepts authorised clients on the listening socket,
// answers their commands one at a time and ends `idleExit` after the last client has gone.
//
// A connection is accepted when its peer is root or a member of the client group (from the
// socket's peer credentials, looked up at connect time) and, second, runs an executable signed
// like the daemon (checked once per version of the executable file). Refusing costs a
// credential lookup and no line of its own; refusals are summarised. The signature check runs
// beside the loop (ClientChecks), one at a time per user, and the connection waits for it
// without being read. Each connection must deliver a complete frame within `frameTimeout` of
// being accepted or answered.
//
// Fairness: at most `maxConnections` are open at once (more wait in the listening socket's
// queue); users other than root hold at most `maxConnectionsPerUser` each and together leave
// `connectionsKeptForRoot` free, so root always finds a place. Each turn of the loop answers at
// most `requestsPerTurn` requests of each connection, so a client that queues thousands of
// requests delays the others by a few answers at most. Status requests are answered from what
// the daemon knows of its table (FirewallState), not by running nft each time.
class Helper {
public:
    struct Settings {
        PacketFilter packetFilter;
        std::filesystem::path systemctl;
        std::string clientGroup;
        std::chrono::milliseconds refusalLogInterval{std::chrono::seconds(10)};
        std::chrono::milliseconds idleExit = defaultIdleExit;
        // How the process at the other end of a connection is found; tests force the way of
        // kernels before 6.5.
        PeerProcess::Identification peerIdentification = PeerProcess::Identification::peerPidfd;
    };

    // Longer than the pause between the calls of a client that asks every second or two, so
    // such a client does not start the daemon again for each call.
    static constexpr std::chrono::milliseconds defaultIdleExit{std::chrono::seconds(10)};

    Helper(platform::UniqueFd listener, Settings settings);

    // Serves clients until the quit rule ends the loop; the process's exit status.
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
        std::uint64_t ticket = 0; // names its check
        timespec acceptedAt{};    // CLOCK_BOOTTIME
        bool checked = false;     // its check has passed; until then it is not read
        platform::ipc::FrameDecoder decoder;
        std::string output;
        Clock::time_point deadline; // for the next complete frame
        bool closing = false;       // nothing more is read: goes once it is answered
        bool closed = false;

        // A received request waits for its turn, and the client reads its answers.
        bool ready() const;
    };

    // One request being answered: its texts and its reply go to the connection that sent it.
    class Request {
    public:
        Request(Connection& connection, std::optional<std::int64_t> id)
            : connection_(connection), id_(id) {}
        void sendLog(std::string_view text);
        void reply(platform::json::Json value);
        uid_t uid() const { return connection_.uid; }

    private:
        void send(platform::json::Json message);
        Connection& connection_;
        std::optional<std::int64_t> id_;
    };

    void acceptConnections();
    // Whether `uid` may use the helper and have another connection now (its check follows).
    bool shouldAcceptNewConnection(uid_t uid);
    // Why `uid` may not have another connection now; nothing when it may.
    std::optional<std::string> slotRefusal(uid_t uid) const;
    // Runs on a check thread: why the peer's executable is not signed like the daemon's; nothing
    // when it is.
    std::optional<std::string> isValid(const PeerProcess::Connection& peer);
    // Takes in the outcomes of finished checks.
    void finishChecks();
    void receive(Connection& connection);
    // Answers up to `requestsPerTurn` of the connection's received requests.
    void serve(Connection& connection);
    void flush(Connection& connection);
    void closeExpiredConnections(Clock::time_point now);
    void removeClosedConnections();
    Clock::time_point nextWakeUp(Clock::time_point now) const;

    void dispatchCommand(Connection& connection, const std::string& frame);
    void runCommand(Request& request, const std::vector<std::string>& arguments);
    void enableFirewall(Request& request, const std::string& ruleText);
    void disableFirewall(Request& request);
    int checkPfEnabled(Request& request);
    void checkRulesContain(Request& request, int status, const std::string& pattern);
    void unloadAndInstallHelper(Request& request);
    // Why `uid` may not replace or remove the loaded kill switch; nothing when it may.
    std::optional<std::string> changeRefusal(uid_t uid);

    platform::UniqueFd listener_;
    PacketFilter packetFilter_;
    FirewallState state_{packetFilter_};
    std::filesystem::path systemctl_;
    std::chrono::milliseconds idleExit_;
    PeerAuthorization authorization_;
    KillSwitchOwnership ownership_;
    RefusalSummary refusals_;
    // The daemon's own signer list, or why it could not be read (then every peer is refused).
    std::optional<std::vector<platform::crypto::Bytes>> ownSigners_;
    std::string ownSignatureError_;
    SignatureCache signatures_;
    PeerProcess::Identification peerIdentification_;
    std::vector<std::unique_ptr<Connection>> connections_; // in order of acceptance
    std::uint64_t lastTicket_ = 0;
    bool shouldQuit_ = false;
    Clock::time_point quitAt_;
    // Last, so its threads have ended before anything they use goes.
    ClientChecks checks_;
};
