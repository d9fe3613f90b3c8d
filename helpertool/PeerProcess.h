#pragma once

#include "platform/posix/UniqueFd.h"

#include <ctime>
#include <optional>
#include <string>

// The process at the other end of a connected Unix-domain socket, opened as its /proc folder so
// that it can never stand for a later process that reuses the pid.
//
// From Linux 6.5 the kernel hands over a pidfd of the connecting process itself (SO_PEERPIDFD).
// Older kernels (Debian 12 runs 6.1) only tell its pid (SO_PEERCRED); from 5.3 on, a pidfd
// opened on that pid keeps the same guarantee as long as the process it names did not start
// after the connection was accepted and is still alive once its folder is open. Kernels older
// than 5.3 cannot tell, and every peer is refused there.
namespace PeerProcess {

enum class Identification {
    peerPidfd,      // SO_PEERPIDFD where the kernel has it, otherwise the pid
    credentialsPid, // always the pid (as on kernels before 6.5); tests force it
};

// A connection whose peer is to be found, and when it was accepted (CLOCK_BOOTTIME).
struct Connection {
    int socket = -1;
    timespec acceptedAt{};
    Identification identification = Identification::peerPidfd;
};

// The peer's /proc folder; nothing when it cannot be told, with the reason in `problem`.
std::optional<platform::UniqueFd> openProcDir(const Connection& connection, std::string& problem);

// When the process of a /proc folder started, in clock ticks since boot; nothing when its stat
// file cannot be read.
std::optional<unsigned long long> startTicks(int procDir);

} // namespace PeerProcess
