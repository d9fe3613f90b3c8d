#include "helpertool/HelperMain.h"

#include "helpertool/Helper.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperLog.h"
#include "helpertool/HelperProtocol.h"
#include "platform/posix/UnixSocket.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct HelperOptions {
    fs::path socketPath; // empty: the socket systemd passes
    fs::path ruleDirectory = HelperProtocol::defaultRuleDirectory();
    fs::path nft = "/usr/sbin/nft";
    fs::path systemctl = "/usr/bin/systemctl";
    std::string group = HelperProtocol::clientGroup;
    std::chrono::seconds summaryInterval{10};
    std::chrono::milliseconds idleExit = Helper::defaultIdleExit;
};

int usage() {
    HelperLog::console(std::string("usage: ") + HelperInfo::CFBundleIdentifier +
                       " [--socket PATH] [--rules-dir DIR] [--nft PATH] [--systemctl PATH]"
                       " [--group NAME] [--summary-interval SECONDS] [--idle-exit SECONDS]");
    return 2;
}

std::optional<std::chrono::seconds> seconds(const std::string& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 86400)
        return std::nullopt;
    return std::chrono::seconds(value);
}

// The rule directory ends up quoted inside nft input, so it must be a plain absolute path.
bool isPlainAbsolutePath(const fs::path& path) {
    if (!path.is_absolute())
        return false;
    for (const char c : path.native()) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

// A stop (systemd's TERM, a Ctrl-C) is read by the loop from a signalfd, not handled in a signal
// handler: the signals are blocked before any thread starts, so every thread leaves them to it.
// The programs the daemon runs start with no signal blocked (platform::runProcess). Without a
// signalfd the signals are let through again: a stop then ends the daemon at once, as no one
// would read them.
platform::UniqueFd stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return {};
    platform::UniqueFd stop(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!stop) {
        const int error = errno;
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        HelperLog::traceAndLog(std::string("@Helper cannot read stop signals (signalfd: ") +
                               std::strerror(error) +
                               "): TERM and INT end it at once, without writing its counts");
    }
    return stop;
}

platform::UniqueFd activatedSocket() {
    if (sd_listen_fds(1) != 1 ||
        sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0)
        return {};
    const int fd = SD_LISTEN_FDS_START;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return platform::UniqueFd(fd);
}

} // namespace

int helperMain(int argc, char** argv, PeerProcess::Identification peerIdentification) {
    HelperOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (argument == "--socket")
            options.socketPath = value;
        else if (argument == "--rules-dir")
            options.ruleDirectory = value;
        else if (argument == "--nft")
            options.nft = value;
        else if (argument == "--systemctl")
            options.systemctl = value;
        else if (argument == "--group" && !value.empty())
            options.group = value;
        else if (argument == "--summary-interval" && seconds(value))
            options.summaryInterval = *seconds(value);
        else if (argument == "--idle-exit" && seconds(value))
            options.idleExit = *seconds(value);
        else
            return usage();
    }
    if (!isPlainAbsolutePath(options.ruleDirectory)) {
        HelperLog::console("the rule directory must be an absolute path without quotes");
        return 2;
    }
    // Answers to a client that has gone must not end the daemon.
    std::signal(SIGPIPE, SIG_IGN);

    platform::UniqueFd listener;
    if (options.socketPath.empty()) {
        listener = activatedSocket();
        if (!listener) {
            HelperLog::console("no listening socket: start through systemd socket activation "
                               "or pass --socket PATH");
            return 1;
        }
    } else {
        std::string error;
        listener = platform::listenUnixSocket(options.socketPath, error);
        if (!listener) {
            HelperLog::console(error);
            return 1;
        }
        // Like the systemd socket: anyone may connect; who is served is decided per peer.
        ::chmod(options.socketPath.c_str(), 0666);
    }

    Helper helper(std::move(listener),
                  Helper::Settings{PacketFilter(options.nft, options.ruleDirectory),
                                   options.systemctl, options.group, options.summaryInterval,
                                   options.idleExit, peerIdentification, stopSignals()});
    HelperLog::traceAndLog("@Helper run");
    const int status = helper.run();
    if (!options.socketPath.empty())
        ::unlink(options.socketPath.c_str());
    return status;
}
