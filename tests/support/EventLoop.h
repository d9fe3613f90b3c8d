#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the Qt event loop in short slices until `condition` holds or `timeout` passes; answers
// the condition. Needs a QCoreApplication.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace testsupport
