#pragma once

#include "platform/reachability/ReachabilityMonitor.h"

#include <memory>
#include <thread>

namespace platform {

// Watches the kernel's routing tables over rtnetlink: the network counts as reachable while a
// usable default route (IPv4 or IPv6, unicast, link up, in any table but the local one)
// exists. The status is read at creation and after every route or link change, on a thread of
// the monitor's own. Lives in the network namespace of the thread that creates it.
class NetlinkReachabilityMonitor final : public ReachabilityMonitor {
public:
    // Nothing when the routing sockets cannot be opened.
    static std::unique_ptr<NetlinkReachabilityMonitor> create();
    ~NetlinkReachabilityMonitor() override;

private:
    NetlinkReachabilityMonitor(int eventSocket, int dumpSocket, int wake);
    void run();
    void refresh();

    int eventSocket_;
    int dumpSocket_;
    int wake_;
    unsigned sequence_ = 0;
    std::thread thread_;
};

} // namespace platform
