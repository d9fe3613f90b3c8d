#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace testsupport {

// The field of /proc/PID/stat after the command: field 0 the state, 3 the session; nothing when
// the process is gone.
inline std::string processStatField(pid_t pid, int field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
        return {};
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string value;
    for (int i = 0; i <= field; ++i)
        rest >> value;
    return value;
}

} // namespace testsupport
