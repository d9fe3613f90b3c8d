#include "frameworks/ZephHelperFramework/HelperClient.h"

#include "helpertool/HelperProtocol.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UnixSocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>

using platform::json::Json;

namespace zephhelper {

namespace {

constexpr std::int64_t requestId = 1;

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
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

} // namespace

HelperClient::HelperClient(std::filesystem::path socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

std::optional<HelperClient::Reply> HelperClient::send(const std::vector<std::string>& arguments,
                                                      const LogHandler& onLog) const {
    const auto socket = platform::connectUnixSocket(socketPath_);
    if (!socket)
        return std::nullopt;
    timeval timeout{};
    timeout.tv_sec = timeout_.count() / 1000;
    timeout.tv_usec = (timeout_.count() % 1000) * 1000;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    const Json request = {{HelperProtocol::idKey, requestId},
                          {HelperProtocol::argumentsKey, arguments}};
    if (!sendAll(socket.get(), platform::ipc::encodeFrame(platform::json::dump(request))))
        return std::nullopt;

    platform::ipc::FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        decoder.append(std::string_view(buffer, std::size_t(n)));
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
            return replyOf(*message);
        }
        if (decoder.broken())
            return std::nullopt;
    }
}

} // namespace zephhelper
