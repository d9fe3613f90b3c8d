#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephhelper {

class ReplyWaits;

// Requests to the helper daemon over its socket, on a connection of their own.
class HelperClient {
public:
    using Reply = std::variant<std::int64_t, std::string>;
    using LogHandler = std::function<void(const std::string&)>;

    // Why a request got no reply.
    enum class NoReply {
        unreachable, // no connection: no socket, or nothing listens on it
        closed,      // the helper closed the connection unanswered before the timeout: it
                     // refuses this client (or went away)
        silent,      // no reply within the timeout (nor, its queue full, a connection), or none
                     // waited for once the waits were cut
        outOfForm,   // an answer that is not a reply to this request
    };

    // `timeout` bounds each exchange as a whole, from the connect to the last reply, whatever
    // texts the helper sends meanwhile. With `waits`, every wait of the exchange (for room in the
    // helper's queue, on the connection, for the reply) ends when they are cut (ReplyWaits).
    HelperClient(std::filesystem::path socketPath, std::chrono::milliseconds timeout,
                 ReplyWaits* waits = nullptr);

    // Sends the command word and its parameter and waits for the one-element reply; the texts
    // the helper sends meanwhile go to `onLog`. Nothing when the helper cannot be reached,
    // refuses the connection, goes away, stays silent past the timeout or answers out of form;
    // `whyNone`, when given, then says which.
    std::optional<Reply> send(const std::vector<std::string>& arguments, const LogHandler& onLog,
                              NoReply* whyNone = nullptr) const;

    // Sends several requests one after the other on one connection: one reply for each, in
    // order. After a request that gets no reply, the rest get none either; `whyNone` says why
    // the first of them got none.
    std::vector<std::optional<Reply>>
    sendEach(const std::vector<std::vector<std::string>>& requests, const LogHandler& onLog,
             NoReply* whyNone = nullptr) const;

private:
    std::filesystem::path socketPath_;
    std::chrono::milliseconds timeout_;
    ReplyWaits* waits_;
};

} // namespace zephhelper
