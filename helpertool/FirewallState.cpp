/*
 * Answers questions about the loaded table from kept nft output and drops that output as soon as
 * the ruleset may have changed. Both public queries go through answer(), which first drains the
 * netlink socket, then returns the kept copy or runs nft with the lock released. The generation
 * counter ties the two together: forget() raises it, and an answer is kept only if it is the same
 * before and after nft ran.
 */
#include "helpertool/FirewallState.h"

#include "helpertool/HelperLog.h"

#include <cerrno>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>

namespace {

// A line of `text` holding `pattern` as fixed text (an empty pattern matches any line).
bool anyLineHolds(std::string_view text, std::string_view pattern) {
    // "a\nb" is searched as "a" and then "b"; empty text has no line, so not even an empty pattern
    // matches it.
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (text.substr(0, end).find(pattern) != std::string_view::npos)
            return true;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return false;
}

platform::UniqueFd openMonitor() {
    platform::UniqueFd fd(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER));
    if (!fd)
        return {};
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // The field is a bit mask in which group n is bit n - 1: group 7 becomes 1 << 6.
    address.nl_groups = 1u << (NFNLGRP_NFTABLES - 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

} // namespace

FirewallState::FirewallState(const PacketFilter& packetFilter)
    : packetFilter_(packetFilter), monitor_(openMonitor()) {
    if (!monitor_)
        HelperLog::trace("@Helper nftables changes cannot be followed; every status asks nft");
}

void FirewallState::forget() {
    ++generation_;
    status_.reset();
    listed_.reset();
}

void FirewallState::invalidate() {
    const std::lock_guard lock(mutex_);
    ++changes_;
    forget();
}

std::uint64_t FirewallState::changes() {
    const std::lock_guard lock(mutex_);
    if (monitor_)
        readAnnouncements();
    return changes_;
}

void FirewallState::readAnnouncements() {
    if (!monitor_) {
        forget();
        return;
    }
    char buffer[8192];
    // Drains the socket until it would block, since several announcements may be waiting.
    for (;;) {
        const ssize_t n = ::recv(monitor_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // An announcement, or a lost one (ENOBUFS): what was known may be out of date.
        ++changes_;
        forget();
        if (n == 0 || (n < 0 && errno != ENOBUFS))
            return;
    }
}

int FirewallState::answer(std::optional<int>& status, std::string& text, bool (*failed)(int),
                          int (PacketFilter::*ask)(std::string&) const, std::string& listing) {
    std::unique_lock lock(mutex_);
    readAnnouncements();
    if (!status) {
        // Remembered before unlocking, because another thread may call invalidate() while nft
        // runs.
        const std::uint64_t before = generation_;
        lock.unlock();
        std::string asked;
        const int askedStatus = (packetFilter_.*ask)(asked);
        lock.lock();
        readAnnouncements();
        // A failure is never kept, nor an answer that a change meanwhile may have made stale.
        if (failed(askedStatus) || !monitor_ || generation_ != before) {
            listing = std::move(asked);
            return askedStatus;
        }
        status = askedStatus;
        text = std::move(asked);
    }
    listing = text;
    return *status;
}

int FirewallState::tableStatus(std::string& listing) {
    // Only 2 is a failure here; "not loaded" (1) is an answer worth keeping.
    return answer(
        status_, tables_, [](int code) { return code == 2; }, &PacketFilter::tableStatus, listing);
}

int FirewallState::tableContains(const std::string& pattern, std::string& listing) {
    // Any status but 0 is a failure here, so listed_ never holds anything but 0.
    const int status = answer(
        listed_, table_, [](int code) { return code != 0; }, &PacketFilter::listTable, listing);
    if (status != 0)
        return 2;
    return anyLineHolds(listing, pattern) ? 0 : 1;
}
