#pragma once

#include "platform/crypto/Crypto.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace helpertest {

using namespace std::chrono_literals;

std::filesystem::path helperExecutable();
// The daemon as it works on kernels before 6.5, which tell a peer's pid but not its pidfd
// (OlderKernelHelper.cpp).
std::filesystem::path olderKernelHelperExecutable();
std::filesystem::path helperctlExecutable();
// A library that, preloaded into a client, asks the daemon to disable the kill switch (see
// PreloadShim.cpp).
std::filesystem::path preloadShimLibrary();
// A library that, preloaded into the daemon, makes one user's lookup slow (see
// SlowDirectoryShim.cpp).
std::filesystem::path slowDirectoryShimLibrary();
// A library that, preloaded into the daemon, makes every question about a network link fail
// (see LinkLookupFailureShim.cpp).
std::filesystem::path linkLookupFailureShimLibrary();
// A library that, preloaded into the daemon, keeps what it hands the journal in a file (see
// JournalCaptureShim.cpp).
std::filesystem::path journalCaptureShimLibrary();
// The small signed client of TestClient.cpp.
std::filesystem::path testClientExecutable();
// The signers of an executable whose signature file holds for its bytes; empty otherwise. The
// daemon serves only programs with its own signers.
std::vector<platform::crypto::Bytes> validSigners(const std::filesystem::path& executable);

// A helper daemon started for one test, with its own socket, rule folder and tools. Its
// standard output and error are kept in files; it is killed when the object goes away, and a
// test that has failed by then is told its last line about a refused connection.
class HelperDaemon {
public:
    struct Options {
        std::filesystem::path socket;
        std::filesystem::path ruleDirectory;
        std::filesystem::path nft = "/usr/sbin/nft";
        std::filesystem::path systemctl = "/usr/bin/systemctl";
        // Put in front of the daemon's command line, e.g. {"/usr/sbin/ip", "netns", "exec", ns}.
        std::vector<std::string> wrapper;
        // The group whose members may use the helper; empty: the primary group of the user the
        // test runs as (ownPrimaryGroup), so the daemon serves the test's own programs whoever
        // runs the test. A row about membership itself names its group.
        std::string group;
        // Seconds between the daemon's lines that summarise what clients repeat (refused and
        // accepted connections, ...); 0 writes each in full; nothing: the daemon's default.
        std::optional<int> summaryInterval;
        // Seconds without a client before the daemon ends; nothing: the daemon's default.
        std::optional<int> idleExit = std::nullopt;
        // Runs the daemon that finds its peers by pid, as on kernels before 6.5.
        bool peerByPid = false;
        // Set in the daemon's environment ("NAME=value"), in place of the test's own.
        std::vector<std::string> environment = {};
        // Every user may reach the socket, as the installed daemon's (it checks its peers itself).
        bool socketForEveryUser = false;
        // Keeps the entries the daemon hands the journal, for `journal` (a preloaded library;
        // not with another one in `environment`).
        bool captureJournal = false;
    };

    // Starts the daemon and waits until it listens.
    explicit HelperDaemon(Options options);
    ~HelperDaemon();
    HelperDaemon(const HelperDaemon&) = delete;
    HelperDaemon& operator=(const HelperDaemon&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& socket() const { return options_.socket; }
    bool listening() const { return listening_; }

    // The exit status once the daemon has ended within `timeout`; nothing while it runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();

    std::string output() const;
    std::string errors() const;
    // The messages of the entries it handed the journal, a line feed after each (with
    // `captureJournal`).
    std::string journal() const;
    // How often `text` occurs in its output so far.
    std::size_t outputCount(std::string_view text) const;
    // How many connections it has accepted so far (from its trace: those traced in full and
    // those its summary lines have counted).
    std::size_t acceptedConnections() const;
    // Its last line about refused connections, which names the last one's user and why; nothing
    // while it has refused none.
    std::optional<std::string> refusal() const;

private:
    Options options_;
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
    std::filesystem::path journalFile_;
    pid_t pid_ = -1;
    platform::UniqueFd pidfd_;
    std::optional<int> exitStatus_;
    bool listening_ = false;
};

// What the daemon sent for one request: its texts in order and its reply.
struct Exchange {
    std::vector<std::string> logs;
    std::optional<platform::json::Json> reply; // the reply array
    std::optional<std::int64_t> id;
    bool closed = false; // the daemon closed the connection
};

// The reply of `exchange`, or why there is none, for a test's failure message.
std::string describe(const Exchange& exchange);

// A client speaking the wire directly, so tests can send anything.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& socket);
    bool connected() const { return socket_.valid(); }
    void close() { socket_.reset(); }

    void sendBytes(std::string_view bytes);
    void sendFrame(std::string_view payload);
    void sendRequest(const std::vector<std::string>& arguments,
                     std::optional<std::int64_t> id = std::nullopt);

    // Reads until a reply arrives, the daemon closes the connection or `timeout` passes.
    Exchange readUntilReply(std::chrono::milliseconds timeout = 10s);
    // True when the daemon closes the connection within `timeout` (reading and dropping data).
    bool closedWithin(std::chrono::milliseconds timeout);

    Exchange request(const std::vector<std::string>& arguments) {
        sendRequest(arguments);
        return readUntilReply();
    }

private:
    // What arrived before `deadline`: empty once the daemon has closed; nothing on time-out.
    std::optional<std::string> readChunk(std::chrono::steady_clock::time_point deadline);

    platform::UniqueFd socket_;
    platform::ipc::FrameDecoder decoder_;
};

// Holds a connection to the daemon and asks on it four times a second while it lives, as a
// client that stays would, so the daemon does not end between two steps of a slow test (no
// socket activation starts it again here). The process running it must be one the daemon
// accepts (a signed program run as root).
class DaemonKeepAlive {
public:
    explicit DaemonKeepAlive(const std::filesystem::path& socket);

private:
    std::jthread thread_;
};

// The nft and systemctl stand-ins of tests/fixtures/helpertool, copied into `folder`. The fake
// nft keeps the kill-switch table's text in "<folder>/table" and records its calls in
// "<folder>/nft-calls"; the fake systemctl records its arguments in "<folder>/systemctl-calls".
struct FakeTools {
    explicit FakeTools(const std::filesystem::path& folder);
    std::filesystem::path nft;
    std::filesystem::path systemctl;

    // A daemon over these tools that serves the members of `group` on `socket`, which every user
    // may reach as the installed daemon's (it checks its peers itself), without pauses between
    // its lines about refused connections.
    HelperDaemon::Options servingGroup(std::filesystem::path socket,
                                       std::filesystem::path ruleDirectory,
                                       std::string group) const;
};

} // namespace helpertest
