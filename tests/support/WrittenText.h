#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdio.h>
#include <string>

namespace testsupport {

// What `write` writes to a file, as text.
template <class Write> std::string writtenText(Write write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&data, &size);
    if (!file)
        return {};
    write(file);
    std::fclose(file);
    std::string text(data, size);
    std::free(data);
    return text;
}

} // namespace testsupport
