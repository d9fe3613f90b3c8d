#include "helpertool/Helper.h"

#include "helpertool/CodesignCheck.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperLog.h"
#include "helpertool/HelperProtocol.h"
#include "helpertool/HelperRequest.h"
#include "helpertool/RuleTextCheck.h"
#include "platform/posix/Process.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

using platform::json::Json;
using Clock = std::chrono::steady_clock;

namespace {

// A client that stops reading its answers is dropped rather than buffered without end.
constexpr std::size_t maxPendingOutput = std::size_t(8) << 20;

std::string_view withoutTrailingNewline(std::string_view text) {
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

} // namespace

void Helper::Request::sendLog(std::string_view text) {
    send({{HelperProtocol::logWithStdErrKey, std::string(text)}});
}

void Helper::Request::reply(Json value) {
    send({{HelperProtocol::replyKey, Json::array({std::move(value)})}});
}

void Helper::Request::send(Json message) {
    if (id_)
        message[HelperProtocol::idKey] = *id_;
    connection_.output += platform::ipc::encodeFrame(platform::json::dump(message));
    if (connection_.output.size() > maxPendingOutput)
        connection_.closed = true;
}

Helper::Helper(platform::UniqueFd listener, PacketFilter packetFilter,
               std::filesystem::path systemctl)
    : listener_(std::move(listener)), packetFilter_(std::move(packetFilter)),
      systemctl_(std::move(systemctl)) {
    HelperLog::traceAndLog("@Helper Init");
}

int Helper::run() {
    for (;;) {
        const auto now = Clock::now();
        if (shouldQuit_ && now >= quitAt_)
            break;
        auto timeout = shouldQuitCheckInterval;
        if (shouldQuit_)
            timeout = std::chrono::ceil<std::chrono::milliseconds>(quitAt_ - now);

        std::vector<pollfd> fds{{listener_.get(), POLLIN, 0}};
        for (const auto& connection : connections_) {
            short events = connection->closing ? 0 : POLLIN;
            if (!connection->output.empty())
                events |= POLLOUT;
            fds.push_back({connection->socket.get(), events, 0});
        }
        if (::poll(fds.data(), fds.size(), int(timeout.count())) < 0 && errno != EINTR) {
            HelperLog::trace(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Connection& connection = *connections_[i];
            const short revents = fds[i + 1].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR))
                receive(connection);
            if (revents & POLLOUT)
                flush(connection);
        }
        removeClosedConnections();
        if (fds[0].revents & POLLIN)
            acceptConnections();
    }
    HelperLog::trace("@Helper Main Running");
    return 0;
}

void Helper::acceptConnections() {
    for (;;) {
        platform::UniqueFd socket(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!shouldAcceptNewConnection(socket.get()))
            continue;
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connections_.push_back(std::move(connection));
        // A client that arrives while the daemon is about to end keeps it running.
        shouldQuit_ = false;
    }
}

bool Helper::shouldAcceptNewConnection(int socket) {
    HelperLog::traceAndLog("@Helper listener(_ listener: NSXPCListener");
    if (!isValid(socket)) {
        HelperLog::traceAndLog("@Helper self.isValid(connection false");
        return false;
    }
    HelperLog::traceAndLog("@Helper self.isValid(connection YES");
    return true;
}

bool Helper::isValid(int socket) {
    std::string error;
    if (const auto matches = CodesignCheck::codeSigningMatches(socket, error))
        return *matches;
    HelperLog::log("@Helper Code signing check failed with error");
    HelperLog::trace("Code signing check failed with error");
    HelperLog::console("Code signing check failed with error: " + error);
    return false;
}

void Helper::receive(Connection& connection) {
    char buffer[65536];
    while (!connection.closing && !connection.closed) {
        const ssize_t n = ::recv(connection.socket.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.closed = true;
            break;
        }
        if (n == 0) {
            connection.closing = true;
            break;
        }
        connection.decoder.append(std::string_view(buffer, std::size_t(n)));
        while (auto frame = connection.decoder.next())
            dispatchCommand(connection, *frame);
        if (connection.decoder.broken()) {
            // An oversized frame: answer it, then nothing on this stream can be trusted.
            Request(connection, std::nullopt).reply(-1);
            connection.closing = true;
        }
    }
    flush(connection);
}

void Helper::flush(Connection& connection) {
    while (!connection.output.empty() && !connection.closed) {
        const ssize_t n = ::send(connection.socket.get(), connection.output.data(),
                                 connection.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.closed = true;
            return;
        }
        connection.output.erase(0, std::size_t(n));
    }
}

void Helper::removeClosedConnections() {
    const auto gone = [](const std::unique_ptr<Connection>& connection) {
        return connection->closed || (connection->closing && connection->output.empty());
    };
    const auto removed = std::erase_if(connections_, gone);
    if (removed > 0 && connections_.empty()) {
        shouldQuit_ = true;
        quitAt_ = Clock::now() + shouldQuitCheckInterval;
    }
}

void Helper::dispatchCommand(Connection& connection, const std::string& frame) {
    const auto parsed = HelperRequest::parse(frame);
    if (!parsed) {
        HelperLog::trace("Couldn't read file.");
        Request(connection, std::nullopt).reply(-1);
        return;
    }
    Request request(connection, parsed->id);
    if (!parsed->arguments) {
        request.reply(-1);
        return;
    }
    request.sendLog("connectWithPaths - - - " + parsed->arguments->front());
    runCommand(request, *parsed->arguments);
}

void Helper::runCommand(Request& request, const std::vector<std::string>& arguments) {
    const std::string& word = arguments[0];
    const std::string* parameter = arguments.size() > 1 ? &arguments[1] : nullptr;
    if (word == HelperProtocol::getVersion) {
        request.sendLog("connectWithPaths - - - CFBundleShortVersionString ");
        request.reply(HelperInfo::CFBundleShortVersionString);
    } else if (word == HelperProtocol::enableFirewall && parameter) {
        enableFirewall(request, *parameter);
    } else if (word == HelperProtocol::disableFirewall) {
        request.reply(packetFilter_.deleteFirewallRules());
    } else if (word == HelperProtocol::isVPNFirewallEnabled && parameter) {
        request.sendLog("firewallEnabled");
        checkRulesContain(request, checkPfEnabled(request), *parameter);
    } else if (word == HelperProtocol::isAnyFirewallEnabled) {
        request.sendLog("anyFirewallEnabled");
        const int status = checkPfEnabled(request);
        request.sendLog("Any enabled result: " + std::to_string(status) + "\n");
        request.reply(status);
    } else if (word == HelperProtocol::unloadAndInstallHelper) {
        request.reply(unloadHelper());
    } else {
        // Unknown words and commands without their parameter.
        request.reply(-1);
    }
}

void Helper::enableFirewall(Request& request, const std::string& ruleText) {
    request.sendLog("enableFirewall");
    if (const auto problem = ruleTextProblem(ruleText)) {
        HelperLog::trace("enableFirewall refused: " + *problem);
        request.reply(-1);
        return;
    }
    if (const auto problem = packetFilter_.writeFirewallRules(ruleText)) {
        HelperLog::trace(*problem);
        request.reply(-1);
        return;
    }
    request.sendLog("- - - writeFirewallRules - - - ");
    int status = packetFilter_.checkFirewallRules();
    if (status == 0)
        status = packetFilter_.loadFirewallRules();
    request.reply(status);
}

int Helper::checkPfEnabled(Request& request) {
    return packetFilter_.tableStatus([&](std::string_view chunk) {
        if (chunk.empty() || !platform::text::isValidUtf8(chunk))
            return;
        request.sendLog(chunk);
        HelperLog::trace(withoutTrailingNewline(chunk));
    });
}

void Helper::checkRulesContain(Request& request, int status, const std::string& pattern) {
    std::string resultText = "Enabled result: " + std::to_string(status) + "\n";
    if (status != 0) {
        request.sendLog(resultText);
        request.reply(status);
        return;
    }
    std::string listing;
    const int found = packetFilter_.tableContains(pattern, listing);
    if (found != 0) {
        if (platform::text::isValidUtf8(listing))
            resultText += listing;
        resultText += "Address present result: " + std::to_string(found);
        request.sendLog(resultText);
    }
    request.reply(found);
}

int Helper::unloadHelper() {
    const std::string label = HelperInfo::CFBundleIdentifier;
    return platform::runProcess(
               {systemctl_.string(), "disable", "--now", label + ".socket", label + ".service"})
        .exitStatus;
}
