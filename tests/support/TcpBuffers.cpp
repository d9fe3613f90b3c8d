/*
 * Reads a kernel TCP setting of three numbers and returns the last; an unreadable file or fewer
 * numbers gives nullopt.
 */
#include "tests/support/TcpBuffers.h"

#include <fstream>

namespace testsupport {

std::optional<std::size_t> tcpBufferLimit(const std::string& name) {
    std::ifstream file("/proc/sys/net/ipv4/" + name);
    std::size_t least = 0, initial = 0, most = 0;
    if (!(file >> least >> initial >> most))
        return std::nullopt;
    return most;
}

} // namespace testsupport
