#pragma once

#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace platform {

// A listening stream socket bound at `path` (non-blocking, close-on-exec). A socket file left
// at the path by an earlier run is replaced; any other kind of file there is left alone and
// the call fails. On failure the result is invalid and `error` says why.
UniqueFd listenUnixSocket(const std::filesystem::path& path, std::string& error);

// A blocking stream socket connected to `path`; invalid (errno set) on failure. With a
// `timeout`, a connect that waits for room in a full listening queue gives up after it (errno
// EAGAIN or EINPROGRESS), and the socket keeps that time as its send time-out.
UniqueFd connectUnixSocket(const std::filesystem::path& path,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds::zero());

} // namespace platform
