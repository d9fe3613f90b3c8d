#pragma once

#include "helpertool/PacketFilter.h"
#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// What the daemon knows of the kill switch's table, so that status requests are answered from
// it rather than by running nft each time. nft runs once to learn it; the daemon's own changes
// and every change to the ruleset that nftables announces (its netlink notifications, which
// also tell of changes made by others) make it read again. Where the announcements cannot be
// followed (no netlink socket), nothing is kept and every request asks nft.
//
// Safe from any thread; nft runs without the lock held, and what it answered is kept only when
// nothing changed while it ran.
class FirewallState {
public:
    explicit FirewallState(const PacketFilter& packetFilter);

    // Whether the table is loaded (PacketFilter::tableStatus's 0, 1 or 2); `listing` receives
    // nft's list of tables.
    int tableStatus(std::string& listing);
    // Whether a line of the table's listing holds `pattern` as fixed text (an empty pattern
    // matches any line): 0 yes, 1 no, 2 the table cannot be listed; `listing` receives it.
    int tableContains(const std::string& pattern, std::string& listing);

    // The daemon changed the ruleset itself.
    void invalidate();
    // How many changes of the ruleset the daemon has learnt of: its own and those nftables
    // announced (none of others' where the announcements cannot be followed).
    std::uint64_t changes();

private:
    // Drops what is known when nftables announced a change since the last look. Holds the lock.
    void readAnnouncements();
    void forget(); // holds the lock
    // nft's status from `ask` (its output in `listing`): the kept `status` and `text` while
    // nftables announced no change, else asked anew without the lock and kept unless `failed`
    // or a change came while nft ran.
    int answer(std::optional<int>& status, std::string& text, bool (*failed)(int),
               int (PacketFilter::*ask)(std::string&) const, std::string& listing);

    const PacketFilter& packetFilter_;
    std::mutex mutex_;
    platform::UniqueFd monitor_;
    std::uint64_t generation_ = 0; // counts what made the known answers stale
    std::uint64_t changes_ = 0;
    std::optional<int> status_;
    std::string tables_;
    std::optional<int> listed_; // nft's status for listing the table
    std::string table_;
};
