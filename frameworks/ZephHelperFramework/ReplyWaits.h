#pragma once

#include "platform/posix/UniqueFd.h"

#include <atomic>

namespace zephhelper {

// The waits of helper exchanges, which another thread can cut short (at the program's end): from
// then on no exchange waits for anything. A connect waiting for room in the helper's queue, a send
// waiting for room on its connection and a read waiting for the reply end at once, and an exchange
// begun later connects and sends only what goes without waiting. What a request sent stays sent,
// and the helper may still carry it out.
class ReplyWaits {
public:
    ReplyWaits();
    ReplyWaits(const ReplyWaits&) = delete;
    ReplyWaits& operator=(const ReplyWaits&) = delete;

    void cut();
    bool isCut() const;

    // A descriptor that becomes readable with the cut, for a wait to poll beside its own (-1
    // when none could be made: waits then run to their deadlines).
    int cutSignal() const { return signal_.get(); }

private:
    std::atomic<bool> cut_{false};
    platform::UniqueFd signal_;
};

} // namespace zephhelper
