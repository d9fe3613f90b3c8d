#pragma once

#include "helpertool/PacketFilter.h"
#include "platform/posix/UniqueFd.h"

#include <optional>
#include <string>

// What the daemon knows of the kill switch's table, so that status requests are answered from
// it rather than by running nft each time. nft runs once to learn it; the daemon's own changes
// and every change to the ruleset that nftables announces (its netlink notifications, which
// also tell of changes made by others) make it read again. Where the announcements cannot be
// followed (no netlink socket), nothing is kept and every request asks nft.
class FirewallState {
public:
    explicit FirewallState(const PacketFilter& packetFilter);

    // Whether the table is loaded (PacketFilter::tableStatus's 0, 1 or 2); `listing` receives
    // nft's list of tables.
    int tableStatus(std::string& listing);
    // Whether a line of the table's listing holds `pattern` (PacketFilter::tableContains).
    int tableContains(const std::string& pattern, std::string& listing);

    // The daemon changed the ruleset itself.
    void invalidate();

    // Whether the ruleset's announcements are followed (and so answers can be kept).
    bool following() const { return monitor_.valid(); }

private:
    // Drops what is known when nftables announced a change since the last look.
    void readAnnouncements();

    const PacketFilter& packetFilter_;
    platform::UniqueFd monitor_;
    std::optional<int> status_;
    std::string tables_;
    std::optional<int> contained_; // nft's status for listing the table
    std::string table_;
};
