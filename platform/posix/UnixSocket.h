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

// A blocking stream socket connected to `path`; invalid (errno set) on failure. Without a
// `timeout`, a connect waits for room in a full listening queue for as long as it takes. With one,
// it is tried again while the queue is full, until the time is up (errno EAGAIN) or `stop` (a
// descriptor; -1: none) becomes readable (errno ECANCELED); a `stop` readable already allows one
// try, which never waits.
UniqueFd connectUnixSocket(const std::filesystem::path& path,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds::zero(),
                           int stop = -1);

} // namespace platform
