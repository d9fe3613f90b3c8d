#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace testsupport {

// The most a TCP socket's buffer grows to on its own ("tcp_rmem" or "tcp_wmem"); none when the
// kernel does not tell.
std::optional<std::size_t> tcpBufferLimit(const std::string& name);

} // namespace testsupport
