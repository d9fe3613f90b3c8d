#include "frameworks/ZephHelperFramework/HelperClient.h"

#include "frameworks/ZephHelperFramework/ReplyWaits.h"

#include "helpertool/HelperProtocol.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

using platform::json::Json;

namespace zephhelper {

namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { ready, timeUp, cut, failed };

// Waits until `fd` is ready for `events`, `deadline` passes or `cut` (-1: none) becomes readable,
// which ends the wait first whatever `fd` is ready for.
Wait waitFor(int fd, short events, Clock::time_point deadline, int cut) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::timeUp;
        pollfd ready[] = {{cut, POLLIN, 0}, {fd, events, 0}};
        const int rc = ::poll(ready, 2, int(std::min<long long>(left, 60'000)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return Wait::failed;
        if (ready[0].revents)
            return Wait::cut;
        if (rc > 0)
            return Wait::ready;
    }
}

// Why a send or receive that failed with `error` (0: the helper closed the connection) ends the
// exchange: no answer in time (or no more waiting for one), or a connection the helper ended.
HelperClient::NoReply noReplyAfter(int error) {
    return error == EAGAIN || error == EWOULDBLOCK ? HelperClient::NoReply::silent
                                                   : HelperClient::NoReply::closed;
}

// The same for a wait that did not end ready.
HelperClient::NoReply noReplyAfter(Wait wait) {
    return noReplyAfter(wait == Wait::failed ? errno : EAGAIN);
}

// Sends all of `bytes` before `deadline`, waiting for room only until `cut`; errno says why not
// (EAGAIN: no room in time).
bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline, int cut) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (const Wait wait = waitFor(fd, POLLOUT, deadline, cut); wait != Wait::ready) {
            if (wait != Wait::failed)
                errno = EAGAIN;
            return false;
        }
    }
    return true;
}

// The reply carried by a frame, if it is one: an array with one integer or one text.
std::optional<HelperClient::Reply> replyOf(const Json& message) {
    const auto reply = message.find(HelperProtocol::replyKey);
    if (reply == message.end() || !reply->is_array() || reply->size() != 1)
        return std::nullopt;
    const Json& value = reply->front();
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer()) {
        try {
            return platform::json::asInt64(value);
        } catch (const platform::json::DecodeError&) {
        }
    }
    return std::nullopt;
}

// Sends one request and reads up to its reply (the texts before it go to `onLog`) before
// `deadline`, whatever arrives meanwhile; without one, `whyNone` says why.
std::optional<HelperClient::Reply>
exchange(int socket, platform::ipc::FrameDecoder& decoder, std::int64_t id,
         const std::vector<std::string>& arguments, const HelperClient::LogHandler& onLog,
         Clock::time_point deadline, int cut, HelperClient::NoReply& whyNone) {
    const Json request = {{HelperProtocol::idKey, id}, {HelperProtocol::argumentsKey, arguments}};
    if (!sendAll(socket, platform::ipc::encodeFrame(platform::json::dump(request)), deadline,
                 cut)) {
        whyNone = noReplyAfter(errno);
        return std::nullopt;
    }
    whyNone = HelperClient::NoReply::outOfForm;
    char buffer[65536];
    for (;;) {
        while (const auto frame = decoder.next()) {
            const auto message = platform::json::tryParse(*frame);
            if (!message || !message->is_object())
                return std::nullopt;
            const auto log = message->find(HelperProtocol::logWithStdErrKey);
            if (log != message->end() && log->is_string()) {
                if (onLog)
                    onLog(log->get<std::string>());
                continue;
            }
            const auto answered = message->find(HelperProtocol::idKey);
            if (answered != message->end() && *answered != id)
                return std::nullopt; // not the answer to this request: the stream is out of step
            return replyOf(*message);
        }
        if (decoder.broken())
            return std::nullopt;
        if (const Wait wait = waitFor(socket, POLLIN, deadline, cut); wait != Wait::ready) {
            whyNone = noReplyAfter(wait);
            return std::nullopt;
        }
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            whyNone = noReplyAfter(n == 0 ? 0 : errno);
            return std::nullopt;
        }
        decoder.append(std::string_view(buffer, std::size_t(n)));
    }
}

} // namespace

HelperClient::HelperClient(std::filesystem::path socketPath, std::chrono::milliseconds timeout,
                           ReplyWaits* waits)
    : socketPath_(std::move(socketPath)), timeout_(timeout), waits_(waits) {}

std::optional<HelperClient::Reply> HelperClient::send(const std::vector<std::string>& arguments,
                                                      const LogHandler& onLog,
                                                      NoReply* whyNone) const {
    return sendEach({arguments}, onLog, whyNone).front();
}

std::vector<std::optional<HelperClient::Reply>>
HelperClient::sendEach(const std::vector<std::vector<std::string>>& requests,
                       const LogHandler& onLog, NoReply* whyNone) const {
    std::vector<std::optional<Reply>> replies(requests.size());
    NoReply why = NoReply::unreachable;
    if (!whyNone)
        whyNone = &why;
    // One deadline for the whole exchange, from the connect to the last reply.
    const auto deadline = Clock::now() + timeout_;
    const int cut = waits_ ? waits_->cutSignal() : -1;
    const auto socket = platform::connectUnixSocket(socketPath_, timeout_, cut);
    if (!socket) {
        // A connect that waited for room in the helper's queue until the time was up or the
        // waits were cut.
        *whyNone = errno == EAGAIN || errno == ECANCELED ? NoReply::silent : NoReply::unreachable;
        return replies;
    }

    platform::ipc::FrameDecoder decoder;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        replies[i] = exchange(socket.get(), decoder, std::int64_t(i + 1), requests[i], onLog,
                              deadline, cut, *whyNone);
        if (!replies[i])
            break;
    }
    return replies;
}

} // namespace zephhelper
