/*
 * Decides for each listing whether it is written at once, held back or dropped, under one lock for
 * both kinds. Each kind keeps its last written listing and at most one held, while the interval is
 * shared: the first listing written opens it, and its end writes the count and then the held
 * listings. That end comes with the next listing, or through the calls that write what is due or
 * pending.
 */
#include "helpertool/ListingTrace.h"

#include "helpertool/HelperLog.h"
#include "platform/text/Utf8.h"

namespace {

constexpr std::string_view kindNames[] = {"the list of tables", "the kill switch's table"};

} // namespace

void ListingTrace::write(Kind kind, std::string_view listing, std::uint64_t changes,
                         Clock::time_point now) {
    while (!listing.empty() && listing.back() == '\n')
        listing.remove_suffix(1);
    if (listing.empty() || !platform::text::isValidUtf8(listing))
        return;
    // Written under the lock, so that the trace keeps the order of the decisions.
    const std::lock_guard lock(mutex_);
    // An interval that has passed is settled first, so the new listing is compared with what that
    // wrote and not held for an interval already over.
    if (intervalEnd_ && now >= *intervalEnd_)
        endInterval(now);
    Trace& trace = traces_[static_cast<std::size_t>(kind)];
    const Listing* latest = trace.held ? &*trace.held : trace.written ? &*trace.written : nullptr;
    // With an unchanged count, a different text still waits until a minute after the last writing;
    // a new count lets it through at once.
    if (latest && (listing == latest->text ||
                   (changes == latest->changes && now < trace.writtenAt + spacing)))
        return;
    // Reached only while another listing is held: with A written and B held, A coming again drops
    // B and counts one left out.
    if (trace.written && listing == trace.written->text) {
        // Back to what the trace shows: the one held back is left out.
        trace.held.reset();
        ++trace.leftOut;
        return;
    }
    if (interval_.count() == 0 || !trace.writtenInInterval) {
        writeListing(trace, {std::string(listing), changes}, now);
        return;
    }
    // The listing about to be overwritten is the one counted, not the new one, which may still be
    // written.
    if (trace.held)
        ++trace.leftOut;
    trace.held = Listing{std::string(listing), changes};
}

void ListingTrace::writeDue(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    if (intervalEnd_ && now >= *intervalEnd_)
        endInterval(now);
}

void ListingTrace::writePending() {
    const std::lock_guard lock(mutex_);
    if (holdsBack())
        endInterval(Clock::now());
}

std::optional<ListingTrace::Clock::time_point> ListingTrace::due() const {
    const std::lock_guard lock(mutex_);
    if (!holdsBack())
        return std::nullopt;
    return intervalEnd_;
}

bool ListingTrace::holdsBack() const {
    for (const Trace& trace : traces_) {
        if (trace.held || trace.leftOut > 0)
            return true;
    }
    return false;
}

void ListingTrace::endInterval(Clock::time_point now) {
    // Cleared before anything is written, so that the first held listing written below can open
    // the next interval.
    intervalEnd_.reset();
    std::string line;
    std::size_t total = 0;
    for (std::size_t kind = 0; kind < traces_.size(); ++kind) {
        Trace& trace = traces_[kind];
        trace.writtenInInterval = false;
        if (trace.leftOut > 0)
            line += "; " + std::string(kindNames[kind]) + ": " + std::to_string(trace.leftOut);
        total += std::exchange(trace.leftOut, 0);
    }
    if (total > 0)
        HelperLog::trace("@Helper left out " + std::to_string(total) + " listing" +
                         (total == 1 ? "" : "s") + line);
    for (Trace& trace : traces_) {
        if (auto held = std::exchange(trace.held, std::nullopt))
            writeListing(trace, std::move(*held), now);
    }
}

void ListingTrace::writeListing(Trace& trace, Listing listing, Clock::time_point now) {
    HelperLog::traceLines(listing.text);
    trace.written = std::move(listing);
    trace.writtenAt = now;
    trace.writtenInInterval = true;
    // A listing of the other kind joins the running interval without moving its end. With an
    // interval of 0 none is opened, and nothing is ever held.
    if (interval_.count() > 0 && !intervalEnd_)
        intervalEnd_ = now + interval_;
}
