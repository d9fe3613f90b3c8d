#pragma once

#include <filesystem>

namespace fuzzsupport {

// A private folder (0700) under $TMPDIR or /tmp for a target's files, removed when the process
// exits normally. Made once per process: the first call creates it.
const std::filesystem::path& scratchDirectory();

} // namespace fuzzsupport
