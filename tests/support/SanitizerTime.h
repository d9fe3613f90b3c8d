#pragma once

#include <chrono>

namespace testsupport {

// How many times slower than a plain build the sanitizer this program is built with runs heavy
// work such as the web engine.
constexpr int sanitizerSlowdown() {
#if defined(__SANITIZE_THREAD__)
    return 8;
#elif defined(__SANITIZE_ADDRESS__)
    return 3;
#else
    return 1;
#endif
}

// A wait of `plain` in a plain build, longer under a sanitizer.
constexpr std::chrono::milliseconds scaledForSanitizer(std::chrono::milliseconds plain) {
    return plain * sanitizerSlowdown();
}

} // namespace testsupport
