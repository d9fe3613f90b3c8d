#include "platform/log/Log.h"

#include <cstdio>
#include <stdio.h>

namespace platform {

void printLine(std::string_view line) {
    // The stream's own lock keeps a line whole: every copy of this code in the process (a
    // program's and a shared library's) takes the same one.
    ::flockfile(stdout);
    ::fwrite_unlocked(line.data(), 1, line.size(), stdout);
    ::putc_unlocked('\n', stdout);
    ::fflush_unlocked(stdout);
    ::funlockfile(stdout);
}

} // namespace platform
