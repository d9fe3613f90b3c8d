/*
 * Derives the reachability status from the kernel's route tables, with one netlink socket for
 * change notices and another for full route dumps. The contents of a notice are thrown away: it
 * only triggers a new dump, so a burst of notices costs one pass over the tables. The constructor
 * does the first dump before it starts the thread; from then on the thread alone reads both
 * sockets. An eventfd ends the thread, and the destructor joins it before closing the descriptors.
 */
#include "platform/reachability/NetlinkReachabilityMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform {

namespace {

int openRouteSocket(unsigned groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isUsableDefaultRoute(const nlmsghdr* message) {
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST ||
        (route->rtm_flags & RTNH_F_LINKDOWN) || (route->rtm_flags & RTNH_F_DEAD))
        return false;
    // The header field has eight bits, so a table number above 255, such as 1000, fits only in the
    // RTA_TABLE attribute, which therefore overrides the header when present.
    unsigned table = route->rtm_table;
    int length = int(RTM_PAYLOAD(message));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == RTA_TABLE)
            table = *static_cast<const unsigned*>(RTA_DATA(attribute));
    return table != RT_TABLE_LOCAL && table != RT_TABLE_UNSPEC;
}

} // namespace

std::unique_ptr<NetlinkReachabilityMonitor> NetlinkReachabilityMonitor::create() {
    const int events = openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    const int dump = openRouteSocket(0);
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    // All three are opened before this check, so one failure has to close whichever of the others
    // succeeded.
    if (events < 0 || dump < 0 || wake < 0) {
        for (int fd : {events, dump, wake})
            if (fd >= 0)
                ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<NetlinkReachabilityMonitor>(
        new NetlinkReachabilityMonitor(events, dump, wake));
}

NetlinkReachabilityMonitor::NetlinkReachabilityMonitor(int eventSocket, int dumpSocket, int wake)
    : eventSocket_(eventSocket), dumpSocket_(dumpSocket), wake_(wake) {
    // Runs before the thread exists, so the status is set when create() returns and sequence_
    // needs no lock.
    refresh();
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "reachability");
}

NetlinkReachabilityMonitor::~NetlinkReachabilityMonitor() {
    // Nothing reads the counter back, so the descriptor stays readable and run() sees the stop
    // even if it was busy in refresh() at the time.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(eventSocket_);
    ::close(dumpSocket_);
    ::close(wake_);
}

void NetlinkReachabilityMonitor::run() {
    char buffer[16384];
    while (true) {
        pollfd fds[2] = {{eventSocket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            publish(ReachabilityStatus::Unknown);
            return;
        }
        if (fds[1].revents)
            return;
        // Drain every pending event (an overrun also lands here), then read the tables once.
        while (::recv(eventSocket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS)
            ;
        refresh();
    }
}

void NetlinkReachabilityMonitor::refresh() {
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Marks the replies to this dump: if dump 4 timed out, its leftovers may still be queued when
    // dump 5 reads the socket.
    request.header.nlmsg_seq = ++sequence_;
    request.route.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(dumpSocket_, &request, request.header.nlmsg_len, 0,
                 reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        publish(ReachabilityStatus::Unknown);
        return;
    }

    alignas(nlmsghdr) char buffer[32768];
    bool found = false;
    while (true) {
        pollfd p{dumpSocket_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            publish(ReachabilityStatus::Unknown);
            return;
        }
        const ssize_t received = ::recv(dumpSocket_, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0) {
            publish(ReachabilityStatus::Unknown);
            return;
        }
        int length = int(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_seq != sequence_)
                continue; // a late reply to an earlier dump
            if (message->nlmsg_type == NLMSG_DONE) {
                publish(found ? ReachabilityStatus::Reachable : ReachabilityStatus::NotReachable);
                return;
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                publish(ReachabilityStatus::Unknown);
                return;
            }
            // One usable route is enough, but reading goes on to NLMSG_DONE so that the remaining
            // replies don't stay queued in the socket.
            if (message->nlmsg_type == RTM_NEWROUTE && isUsableDefaultRoute(message))
                found = true;
        }
    }
}

} // namespace platform
