#pragma once

#include <mutex>
#include <vector>

namespace zephhelper {

// The waits of helper exchanges for their replies, which another thread can cut short (at the
// program's end): a connection open then stops reading, and every later one reads nothing, so
// their exchanges end at once without a reply. What a request sends is sent all the same, and
// the helper may still carry it out.
class ReplyWaits {
public:
    ReplyWaits() = default;
    ReplyWaits(const ReplyWaits&) = delete;
    ReplyWaits& operator=(const ReplyWaits&) = delete;

    void cut();
    bool isCut() const;

    // A connection's socket, for the time it is open (shut for reading at once when the waits
    // are already cut). `waits` may be null: nothing is cut then.
    class Open {
    public:
        Open(ReplyWaits* waits, int socket);
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        ReplyWaits* waits_;
        int socket_;
    };

private:
    mutable std::mutex mutex_;
    bool cut_ = false;
    std::vector<int> open_; // sockets of the connections open now
};

} // namespace zephhelper
