#pragma once

#include <string_view>

namespace platform {

// Writes one diagnostic line to standard output (whole lines, never interleaved between threads).
void printLine(std::string_view line);

} // namespace platform
