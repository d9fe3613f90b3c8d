#pragma once

// What /proc tells of another process of the same user: whether it runs, its descriptors, its
// connections and its descendants. For journeys that look at what a program holds.

#include <QtGlobal>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// A process as its pid and start time, so that a pid used again is not taken for it.
struct ProcessId {
    qint64 pid = 0;
    std::string started;

    // The process `pid` as it is now; an empty start time when it is gone.
    static ProcessId of(qint64 pid);
    // Whether it runs (a zombie does not).
    bool runs() const;
};

// Whether the process `pid` runs (a zombie does not).
bool running(qint64 pid);

// The processes below `pid`: its children and theirs (a web engine's helpers).
std::vector<ProcessId> descendantsOf(qint64 pid);

// The sockets the process holds, by their inodes ("socket:[4711]" in /proc/PID/fd).
std::set<std::string> socketsOf(qint64 pid);

// What the process's descriptor names ("/dev/null", "socket:[4711]").
std::string descriptorTarget(qint64 pid, int fd);

// The process's descriptors that are not closed on exec, in order.
std::vector<int> inheritableDescriptors(qint64 pid);

// How many of the process's sockets are established TCP connections to `port`.
std::size_t connectionsTo(qint64 pid, int port);

} // namespace e2e
