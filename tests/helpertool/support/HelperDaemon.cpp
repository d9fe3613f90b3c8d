/*
 * Starts the helper daemon as a child process for a test, watches it, and talks to it over its
 * Unix socket. The constructor turns the options into a command line and an environment, sends the
 * daemon's output to files beside the socket and returns once the trace shows that it listens,
 * that it has ended or that 20 seconds have passed. Questions about accepted or refused
 * connections are answered by reading that output afresh, while its life is followed through a
 * pidfd and a stored exit status. RawClient speaks the framed JSON protocol by hand, and the
 * fixture's helpers wait for a condition, giving up early when the daemon refuses a connection or
 * ends.
 */
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/HelperDaemonTest.h"
#include "tests/helpertool/support/OwnGroup.h"

#include "platform/codesign/CodeSignature.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/posix/UnixSocket.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;
using platform::json::Json;

namespace helpertest {

fs::path helperExecutable() {
    return HELPERTOOL_EXECUTABLE;
}
fs::path olderKernelHelperExecutable() {
    return OLDER_KERNEL_HELPER_EXECUTABLE;
}
fs::path helperctlExecutable() {
    return HELPERCTL_EXECUTABLE;
}
fs::path preloadShimLibrary() {
    return PRELOAD_SHIM_LIBRARY;
}
fs::path slowDirectoryShimLibrary() {
    return SLOW_DIRECTORY_SHIM_LIBRARY;
}
fs::path linkLookupFailureShimLibrary() {
    return LINK_LOOKUP_FAILURE_SHIM_LIBRARY;
}
fs::path journalCaptureShimLibrary() {
    return JOURNAL_CAPTURE_SHIM_LIBRARY;
}
fs::path testClientExecutable() {
    return TEST_CLIENT_EXECUTABLE;
}

// Gives the signers only when the signature file exists and parses, the executable can be read and
// digested, and the signature holds for that digest. Every other outcome is the same empty list,
// so a caller cannot tell an unsigned executable from a changed one.
std::vector<platform::crypto::Bytes> validSigners(const fs::path& executable) {
    namespace codesign = platform::codesign;
    const fs::path file = codesign::signatureFileFor(executable);
    const auto signature = fs::exists(file)
                               ? codesign::CodeSignature::parse(testsupport::readFile(file))
                               : std::nullopt;
    const platform::UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    const auto digest = fd ? codesign::fileDigest(fd.get()) : std::nullopt;
    if (!signature || !digest || codesign::signatureProblem(*signature, *digest))
        return {};
    return signature->signers;
}

HelperDaemon::HelperDaemon(Options options) : options_(std::move(options)) {
    // += extends the file name itself, where / would add a component: a socket "run/s" gets
    // "run/s.out" in the same directory.
    outputFile_ = fs::path(options_.socket) += ".out";
    errorFile_ = fs::path(options_.socket) += ".err";
    journalFile_ = fs::path(options_.socket) += ".journal";
    if (options_.captureJournal) {
        // In a sanitizer build the daemon carries the sanitizer's runtime, which wants to come
        // first.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        // The test's own ASAN_OPTIONS go first and are kept: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0". These entries must be in place before the
        // environment is put together below, since that drops the inherited variables of the same
        // names.
        options_.environment.insert(options_.environment.end(),
                                    {"LD_PRELOAD=" + journalCaptureShimLibrary().string(),
                                     "VELMORA_JOURNAL_FILE=" + journalFile_.string(),
                                     std::string("ASAN_OPTIONS=") +
                                         (sanitizer ? std::string(sanitizer) + ":" : "") +
                                         "verify_asan_link_order=0"});
    }
    // A wrapper comes before the daemon's path, so it is the program that is spawned and pid_ is
    // its process.
    std::vector<std::string> argv = options_.wrapper;
    for (const std::string& argument :
         {(options_.peerByPid ? olderKernelHelperExecutable() : helperExecutable()).string(),
          std::string("--socket"), options_.socket.string(), std::string("--rules-dir"),
          options_.ruleDirectory.string(), std::string("--nft"), options_.nft.string(),
          std::string("--systemctl"), options_.systemctl.string()})
        argv.push_back(argument);
    // The group is stored back into the options, so the daemon is always given --group, by default
    // the one the test itself runs under.
    if (options_.group.empty())
        options_.group = ownPrimaryGroup();
    argv.insert(argv.end(), {"--group", options_.group});
    if (options_.summaryInterval)
        argv.insert(argv.end(), {"--summary-interval", std::to_string(*options_.summaryInterval)});
    if (options_.idleExit)
        argv.insert(argv.end(), {"--idle-exit", std::to_string(*options_.idleExit)});
    // The pointers lead into the strings of argv, which must neither grow nor change from here
    // until the spawn. The null ends the list, as exec requires.
    std::vector<char*> args;
    for (auto& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating matters: a trace left by an earlier daemon on the same socket path would already
    // hold the "@Helper run" that the wait below looks for.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The test's environment, with the variables of the options in place of those of the same
    // name.
    std::vector<char*> environment;
    // These too are pointers into the options' own strings, valid as long as that list is left
    // alone.
    for (auto& variable : options_.environment)
        environment.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view name(*variable, std::strcspn(*variable, "="));
        if (std::none_of(options_.environment.begin(), options_.environment.end(),
                         [&](const std::string& set) {
                             // The '=' right after the name makes it a match of whole names: an
                             // option "HOMEPAGE=x" starts with HOME but has 'P' there, so the
                             // inherited HOME stays.
                             return set.starts_with(name) && set.size() > name.size() &&
                                    set[name.size()] == '=';
                         }))
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    // Unlike posix_spawnp, this does not search PATH, so the first argument, a wrapper's included,
    // has to be a path.
    const int rc =
        ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start the helper daemon");
    // A pidfd becomes readable when the process ends, which lets waitForExit poll with a timeout.
    // The process id cannot pass to another process meanwhile, as the child is not reaped before
    // waitForExit does it.
    pidfd_.reset(int(::syscall(SYS_pidfd_open, pid_, 0)));

    // "@Helper run" is traced once the socket listens.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Neither an early exit nor the deadline throws: the constructor then returns without setting
    // listening_, and the test can still look at the output and the exit status.
    while (std::chrono::steady_clock::now() < deadline && running()) {
        if (output().find("@Helper run") != std::string::npos) {
            listening_ = true;
            if (options_.socketForEveryUser)
                std::filesystem::permissions(options_.socket, std::filesystem::perms(0777));
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// running() has already reaped a daemon that ended by itself; one still alive is killed and then
// waited for, so that it does not stay behind as a zombie.
HelperDaemon::~HelperDaemon() {
    // A test that failed hears why the daemon turned a client away, whoever the client was.
    if (testing::Test::HasFailure()) {
        if (const auto line = refusal())
            std::cerr << "the helper daemon refused a connection: " << *line << "\n";
    }
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitForExit(10s);
    }
}

// Waits for the daemon's end and gives its status, or nothing if it still runs after the timeout.
// A child can be reaped only once, so the status is kept and later calls return it at once. Death
// by a signal is told as a shell does: SIGKILL, 9, gives 137.
std::optional<int> HelperDaemon::waitForExit(std::chrono::milliseconds timeout) {
    if (exitStatus_)
        return exitStatus_;
    pollfd fd{pidfd_.get(), POLLIN, 0};
    if (::poll(&fd, 1, int(timeout.count())) <= 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_)
        return std::nullopt;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
}

// Not a mere look: when the daemon has ended, this reaps it and stores its exit status.
bool HelperDaemon::running() {
    return !waitForExit(0ms);
}

std::string HelperDaemon::output() const {
    return testsupport::readFile(outputFile_);
}
std::string HelperDaemon::errors() const {
    return testsupport::readFile(errorFile_);
}
// The journal file may not exist, for instance when capturing is off; that reads as an empty
// journal.
std::string HelperDaemon::journal() const {
    return fs::exists(journalFile_) ? testsupport::readFile(journalFile_) : std::string();
}

// The search goes on one character after each match, so overlapping ones count too: "aa" is found
// twice in "aaa".
std::size_t HelperDaemon::outputCount(std::string_view text) const {
    const std::string all = output();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

// Adds up connections traced in full, one line each, and those that a summary only counts: one
// "connection YES" line and "@Helper accepted 3 more connections; ..." make 4. Connections that
// the daemon still holds for its next summary are not in the output yet and so not in the sum.
std::size_t HelperDaemon::acceptedConnections() const {
    std::size_t accepted = 0;
    std::istringstream in(output());
    // "@Helper accepted N more connection(s); uid ...: ..."
    constexpr std::string_view summary = "@Helper accepted ";
    for (std::string line; std::getline(in, line);) {
        // The whole line is compared, so a longer line that merely contains this text does not
        // count.
        if (line == "@Helper self.isValid(connection YES")
            ++accepted;
        else if (line.starts_with(summary))
            accepted += std::stoul(line.substr(summary.size()));
    }
    return accepted;
}

// Searches from the end, so the latest refusal of a connection is returned, and lines about
// refused requests are passed over.
std::optional<std::string> HelperDaemon::refusal() const {
    const std::string all = output();
    const std::string_view prefix = "@Helper refused ";
    // A match at position 0 has to end the loop: at - 1 would wrap round to npos, and rfind would
    // search the whole text again.
    for (auto at = all.rfind(prefix); at != std::string::npos;
         at = at == 0 ? std::string::npos : all.rfind(prefix, at - 1)) {
        // If the last line has no newline yet, the length is huge and substr cuts it at the end of
        // the text.
        const std::string line = all.substr(at, all.find('\n', at) - at);
        // "@Helper refused N connection(s); ...", not a line about refused requests.
        const auto counted = line.find(' ', prefix.size());
        // In "@Helper refused 2 connections; ..." the prefix takes 16 characters and the space
        // after the number is at 17. The 11 characters from there are " connection", which fits
        // the singular and the plural.
        if (counted != std::string::npos && line.compare(counted, 11, " connection") == 0)
            return line;
    }
    return std::nullopt;
}

std::string describe(const Exchange& exchange) {
    if (exchange.reply)
        return "reply " + exchange.reply->dump();
    return std::string("no reply: ") +
           (exchange.closed ? "the daemon closed the connection" : "nothing came in time") +
           ", after " + std::to_string(exchange.logs.size()) + " texts";
}

RawClient::RawClient(const fs::path& socket) : socket_(platform::connectUnixSocket(socket)) {}

// send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL keeps a
// connection closed by the daemon from killing the test with SIGPIPE. An error ends the sending
// silently; a test learns of the closed connection by reading.
void RawClient::sendBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(std::size_t(n));
    }
}

void RawClient::sendFrame(std::string_view payload) {
    sendBytes(platform::ipc::encodeFrame(payload));
}

// Without an id the key is left out altogether, not sent as null.
void RawClient::sendRequest(const std::vector<std::string>& arguments,
                            std::optional<std::int64_t> id) {
    Json request = {{"arguments", arguments}};
    if (id)
        request["id"] = *id;
    sendFrame(request.dump());
}

// Has three outcomes: nothing when the deadline passes, an empty string when the connection is
// closed or recv fails, otherwise the bytes that came. Less than a millisecond left counts as
// passed.
std::optional<std::string> RawClient::readChunk(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{socket_.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0)
        return std::nullopt;
    char chunk[65536];
    const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    return std::string(chunk, std::size_t(std::max<ssize_t>(n, 0)));
}

// Collects the log texts until the first reply, the end of the connection or the deadline, which
// covers all reads together. Whatever was gathered by then is returned in each case.
Exchange RawClient::readUntilReply(std::chrono::milliseconds timeout) {
    Exchange exchange;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Frames already decoded come before any read: one chunk can hold several, and those
        // behind a reply stay in the decoder for the next call.
        while (auto frame = decoder_.next()) {
            const Json message = Json::parse(*frame);
            if (message.contains("id"))
                exchange.id = message["id"].get<std::int64_t>();
            if (message.contains("logWithStdErr")) {
                exchange.logs.push_back(message["logWithStdErr"].get<std::string>());
                continue;
            }
            // A message that is neither a text nor a reply makes at() throw, which fails the test.
            exchange.reply = message.at("reply");
            return exchange;
        }
        const auto chunk = readChunk(deadline);
        if (!chunk)
            return exchange;
        if (chunk->empty()) {
            exchange.closed = true;
            return exchange;
        }
        decoder_.append(*chunk);
    }
}

// What arrives while waiting is dropped without reaching the decoder, so a later readUntilReply
// would not see it.
bool RawClient::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto chunk = readChunk(deadline);
        if (!chunk)
            return false;
        if (chunk->empty())
            return true;
    }
}

// Holds one connection open and asks for the version about four times a second, until told to stop
// or until a request gets no reply. The path is captured by value, since the thread outlives the
// constructor's argument. A stop is noticed only between requests, after the pause.
DaemonKeepAlive::DaemonKeepAlive(const fs::path& socket)
    : thread_([socket](std::stop_token stop) {
          RawClient client(socket);
          while (!stop.stop_requested() && client.request({"getVersion"}).reply)
              std::this_thread::sleep_for(250ms);
      }) {}

FakeTools::FakeTools(const fs::path& folder) {
    const fs::path fixtures = testsupport::fixturesDir() / "helpertool";
    nft = folder / "fake-nft";
    systemctl = folder / "fake-systemctl";
    fs::copy_file(fixtures / "fake-nft", nft, fs::copy_options::overwrite_existing);
    fs::copy_file(fixtures / "fake-systemctl", systemctl, fs::copy_options::overwrite_existing);
    // Sets mode 0755 whatever the fixtures have, so that other users can run the copies too.
    for (const auto& tool : {nft, systemctl})
        fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

// A missing file reads as empty, so a test can ask before a tool has written anything.
std::string HelperDaemonTest::toolFile(const std::string& name) const {
    return fs::exists(dir / name) ? testsupport::readFile(dir / name) : std::string();
}

void HelperDaemonTest::writeToolFile(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
}

// The condition is tried first, at least once even with a zero timeout, and wins over all else.
// Refusals are looked for in the whole output, so an earlier one also ends the wait; a test that
// expects a refusal has to make it part of the condition.
testing::AssertionResult HelperDaemonTest::eventually(const std::function<bool()>& condition,
                                                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return testing::AssertionSuccess();
        if (const auto line = daemon.refusal())
            return testing::AssertionFailure() << "the daemon refused a connection: " << *line;
        if (const auto status = daemon.waitForExit(0ms))
            return testing::AssertionFailure() << "the daemon ended with status " << *status;
        if (std::chrono::steady_clock::now() >= deadline)
            return testing::AssertionFailure()
                   << "not within " << timeout.count() << " ms; daemon output:\n"
                   << daemon.output();
        std::this_thread::sleep_for(5ms);
    }
}

HelperDaemon::Options FakeTools::servingGroup(std::filesystem::path socket,
                                              std::filesystem::path ruleDirectory,
                                              std::string group) const {
    HelperDaemon::Options options;
    options.socket = std::move(socket);
    options.ruleDirectory = std::move(ruleDirectory);
    options.nft = nft;
    options.systemctl = systemctl;
    options.group = std::move(group);
    // The constructor asks whether the option is set, not whether it is nonzero, so
    // "--summary-interval 0" is really passed on.
    options.summaryInterval = 0;
    // Opens the socket file to users outside the group, so that the file's mode does not stop them
    // from connecting.
    options.socketForEveryUser = true;
    return options;
}

} // namespace helpertest
