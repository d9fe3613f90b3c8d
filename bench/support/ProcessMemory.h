#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// A figure of /proc/self/status in MB ("VmRSS" the resident size, "VmHWM" its peak).
inline double statusMB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) * 1024 / 1e6;
    return 0;
}

// Starts the peak (VmHWM) afresh at the current resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace benchsupport
