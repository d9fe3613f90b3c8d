#include "platform/log/Log.h"

#include <cstdio>
#include <string>

namespace platform {

void printLine(std::string_view line) {
    // One fwrite writes the whole line under the stream's own lock, which every copy of this code
    // in the process (a program's and a shared library's) shares. No unlocked stdio calls: they
    // are inline, and touch the stream in our code where ThreadSanitizer does not see that lock.
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

} // namespace platform
