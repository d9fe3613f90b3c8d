#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// nft's listings in the daemon's trace (they name other programs' tables, the kill switch's
// server and its port, so they never go to a client), or what nft said when it could not list.
// Any client's status question brings one,
// so a listing is written only when it differs from the one last written of its kind, and then
// only after a change of the ruleset that the daemon learnt of (its own, or one nftables
// announced) or once `spacing` has passed: questions cost no line while the ruleset stays as it
// is, however they are put, paced or spread over connections. Safe from any thread.
class ListingTrace {
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind {
        tables, // nft's list of tables
        table,  // the kill switch's table
    };

    static constexpr std::chrono::minutes spacing{1};

    // `changes` counts the changes of the ruleset learnt of when the listing was taken
    // (FirewallState::changes).
    void write(Kind kind, std::string_view listing, std::uint64_t changes,
               Clock::time_point now = Clock::now());

private:
    struct Written {
        bool any = false;
        std::string text;
        std::uint64_t changes = 0;
        Clock::time_point at;
    };

    std::mutex mutex_;
    std::array<Written, 2> written_;
};
