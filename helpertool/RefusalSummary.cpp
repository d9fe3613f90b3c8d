#include "helpertool/RefusalSummary.h"

#include "helpertool/HelperLog.h"

void RefusalSummary::note(std::optional<uid_t> uid, std::string reason, Clock::time_point now) {
    ++count_;
    lastUid_ = uid;
    lastReason_ = std::move(reason);
    writeDue(now);
}

void RefusalSummary::writeDue(Clock::time_point now) {
    if (count_ > 0 && now >= nextLineAt_)
        write(now);
}

void RefusalSummary::writePending() {
    if (count_ > 0)
        write(Clock::now());
}

std::optional<RefusalSummary::Clock::time_point> RefusalSummary::due() const {
    if (count_ == 0)
        return std::nullopt;
    return nextLineAt_;
}

void RefusalSummary::write(Clock::time_point now) {
    const std::string who = lastUid_ ? "uid " + std::to_string(*lastUid_) : "unknown uid";
    HelperLog::traceAndLog("@Helper refused " + std::to_string(count_) +
                           (count_ == 1 ? " connection" : " connections") + "; last: " + who +
                           ": " + lastReason_);
    count_ = 0;
    nextLineAt_ = now + interval_;
}
