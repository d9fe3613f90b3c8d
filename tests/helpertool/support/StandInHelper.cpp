/*
 * Listens on a Unix socket and treats its clients in the one way its mode sets, so that a client
 * can be tested against it. The public constructors delegate to the private one, which opens the
 * listener, fills its queue if the mode asks for that and starts the one thread that runs `serve`.
 * That thread accepts connections and drops, holds, answers or trickles to them. `mutex_` guards
 * the connection count and the two settings that are written while the thread already runs.
 */
#include "tests/helpertool/support/StandInHelper.h"

#include "helpertool/HelperProtocol.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/posix/UnixSocket.h"

#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using platform::json::Json;

namespace helpertest {

namespace {

// Waits up to 50 ms for `fd` to be readable.
bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    // A hang-up or an error also makes poll return 1, so the recv that follows finds out. The
    // short wait lets the loops check their stop token.
    return ::poll(&ready, 1, 50) == 1;
}

} // namespace

StandInHelper::StandInHelper(const std::filesystem::path& socket, Unanswering unanswering)
    : StandInHelper(socket,
                    unanswering == Unanswering::refusing ? Mode::refusing
                    : unanswering == Unanswering::silent ? Mode::silent
                                                         : Mode::full,
                    {}) {}

StandInHelper::StandInHelper(const std::filesystem::path& socket, Answering answering,
                             std::size_t closeFirst)
    : StandInHelper(socket, Mode::answering, std::move(answering)) {
    // The thread already runs by now, so this takes the lock under which `serve` reads
    // `closeFirst_`.
    std::lock_guard lock(mutex_);
    closeFirst_ = closeFirst;
}

StandInHelper::StandInHelper(const std::filesystem::path& socket,
                             std::chrono::milliseconds textEvery)
    : StandInHelper(socket, Mode::trickling, {}) {
    std::lock_guard lock(mutex_);
    textEvery_ = textEvery;
}

StandInHelper::StandInHelper(const std::filesystem::path& socket, Mode mode, Answering answering)
    : mode_(mode), answering_(std::move(answering)) {
    std::string error;
    listener_ = platform::listenUnixSocket(socket, error);
    if (!listener_)
        throw std::runtime_error("the stand-in helper cannot listen: " + error);
    if (mode_ == Mode::full)
        fillQueue(socket);
    thread_ = std::jthread([this](std::stop_token stop) {
        running_.count_down();
        serve(stop);
    });
    // A test that forks right after (to ask as another user) must not copy the allocator's locks
    // while the new thread sets itself up: AddressSanitizer leaves them held in the child.
    running_.wait();
}

StandInHelper::~StandInHelper() {
    thread_.request_stop();
    thread_.join();
}

std::size_t StandInHelper::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void StandInHelper::fillQueue(const std::filesystem::path& socket) {
    // The smallest queue, then connects until one finds no room.
    if (::listen(listener_.get(), 0) != 0)
        throw std::runtime_error("the stand-in helper cannot shrink its queue");
    for (;;) {
        auto filler = platform::connectUnixSocket(socket, std::chrono::milliseconds(1));
        if (filler) {
            fillers_.push_back(std::move(filler));
            continue;
        }
        // EAGAIN is how Linux reports a Unix socket queue without room. It counts only once an
        // earlier connect got in.
        if (errno == EAGAIN && !fillers_.empty())
            return;
        throw std::runtime_error("the stand-in helper cannot fill its queue");
    }
}

void StandInHelper::serve(const std::stop_token& stop) {
    if (mode_ == Mode::full)
        return; // never takes a connection
    while (!stop.stop_requested()) {
        // Accept would block without a pending connection, and the destructor's join would then
        // wait with it.
        if (!readable(listener_.get()))
            continue;
        platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        bool closes = false;
        {
            std::lock_guard lock(mutex_);
            // With `closeFirst_` 2, connections 1 and 2 are closed and the third, 3 <= 2 being
            // false, is handled by mode.
            closes = ++connections_ <= closeFirst_;
        }
        if (closes)
            continue; // closed unanswered
        // `answer` and `trickle` keep this thread until their connection ends, so later clients
        // wait in the queue, not yet counted.
        if (mode_ == Mode::silent)
            held_.push_back(std::move(connection));
        else if (mode_ == Mode::answering)
            answer(stop, connection);
        else if (mode_ == Mode::trickling)
            trickle(stop, connection);
        // Refusing: the connection closes here.
    }
}

void StandInHelper::answer(const std::stop_token& stop, const platform::UniqueFd& connection) {
    // Kept for the whole connection, since a recv may end inside a frame; it may also bring
    // several, which the inner loop drains.
    platform::ipc::FrameDecoder decoder;
    char buffer[65536];
    while (!stop.stop_requested()) {
        if (!readable(connection.get()))
            continue;
        const ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        decoder.append(std::string_view(buffer, std::size_t(n)));
        while (const auto frame = decoder.next()) {
            const Json request = Json::parse(*frame);
            const Answer reply =
                answering_(request[HelperProtocol::argumentsKey].get<std::vector<std::string>>());
            // Null when the request has none. A request with id 7 whose answer has two texts gets
            // three frames with id 7, the reply last, all passed to one send.
            const Json id = request.value(HelperProtocol::idKey, Json());
            std::string frames;
            for (const auto& text : reply.texts)
                frames += platform::ipc::encodeFrame(Json{
                    {HelperProtocol::idKey, id},
                    {HelperProtocol::logWithStdErrKey,
                     text}}.dump());
            frames += platform::ipc::encodeFrame(Json{
                {HelperProtocol::idKey, id},
                {HelperProtocol::replyKey,
                 Json::array({reply.reply})}}.dump());
            ::send(connection.get(), frames.data(), frames.size(), MSG_NOSIGNAL);
        }
    }
}

void StandInHelper::trickle(const std::stop_token& stop, const platform::UniqueFd& connection) {
    // textEvery_ is set after the thread starts; the first connection comes later.
    const auto every = [this] {
        std::lock_guard lock(mutex_);
        return textEvery_;
    };
    auto next = std::chrono::steady_clock::now() + every();
    char buffer[65536];
    while (!stop.stop_requested()) {
        // What arrives is dropped and has no bearing on when texts go out, but reading it shows
        // when the client has closed.
        if (readable(connection.get()) && ::recv(connection.get(), buffer, sizeof buffer, 0) <= 0)
            return;
        if (std::chrono::steady_clock::now() < next)
            continue;
        // Counts from the due time, not from now, so a late round does not shift the later ones:
        // with 200 ms, texts fall due at 200, 400 and 600 ms.
        next += every();
        const std::string frame = platform::ipc::encodeFrame(
            Json{{HelperProtocol::logWithStdErrKey, "still working"}}.dump());
        if (::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL) < 0)
            return;
    }
}

} // namespace helpertest
