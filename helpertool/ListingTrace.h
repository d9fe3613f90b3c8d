#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// nft's listings in the daemon's trace (they name other programs' tables, the kill switch's
// server and its port, so they never go to a client), or what nft said when it could not list.
// Any client's status question brings one, so a listing is written only when it differs from the
// last one of its kind, and then only after a change of the ruleset that the daemon learnt of
// (its own, or one nftables announced) or once `spacing` has passed: questions cost no line while
// the ruleset stays as it is, however they are put, paced or spread over connections.
//
// Nor do changes, whoever makes them and however often: of each kind at most one listing is
// written per interval (the daemon's summary interval). The first after a quiet interval is
// written at once; the later ones wait, each in place of the one before, and when the interval
// ends the last of them is written (it opens the next interval), so the trace always ends with
// the ruleset as it was last listed. The line that ends an interval counts those left out:
// "@Helper left out 41 listings; the list of tables: 1; the kill switch's table: 40". An interval
// of 0 writes each listing at once. Safe from any thread.
class ListingTrace {
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind {
        tables, // nft's list of tables
        table,  // the kill switch's table
    };

    static constexpr std::chrono::minutes spacing{1};

    explicit ListingTrace(std::chrono::milliseconds interval) : interval_(interval) {}

    // `changes` counts the changes of the ruleset learnt of when the listing was taken
    // (FirewallState::changes).
    void write(Kind kind, std::string_view listing, std::uint64_t changes,
               Clock::time_point now = Clock::now());
    // Ends the interval once it has passed: the listings it held back, and its count of those
    // left out.
    void writeDue(Clock::time_point now);
    // Writes what the interval holds back now (when the daemon ends).
    void writePending();
    // When the interval that holds something back ends; nothing when none does.
    std::optional<Clock::time_point> due() const;

private:
    struct Listing {
        std::string text;
        std::uint64_t changes = 0;
    };
    struct Trace {
        std::optional<Listing> written; // the last one written
        Clock::time_point writtenAt;
        std::optional<Listing> held; // the last one since, not written yet
        bool writtenInInterval = false;
        std::size_t leftOut = 0; // in this interval
    };

    bool holdsBack() const; // holds the lock
    // Ends the interval: writes what it held back and the line that counts what it left out; the
    // listings written open the next interval. Holds the lock.
    void endInterval(Clock::time_point now);
    void writeListing(Trace& trace, Listing listing, Clock::time_point now); // holds the lock

    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::array<Trace, 2> traces_;
    std::optional<Clock::time_point> intervalEnd_; // while an interval runs
};
