// Compiled into the programs that open Qt WebEngine pages: the application and the tests of its
// web pages; empty unless built with AddressSanitizer. Debian's Qt WebEngine is not built with
// the sanitizer, and two of its habits stop these programs under AddressSanitizer:
// - destroying a page, it deletes one of its own objects with the size of another type
//   (allocation and deletion both inside libQt6WebEngineCore): new-delete-type-mismatch;
// - like the browser it is built from, it leaves objects of its own (and of fontconfig and
//   udev, which it drives) to the end of the process: leaks reported at exit.
// These programs alone leave out that one check and those libraries' leaks; every other
// check, our own code's leaks, and ASAN_OPTIONS from the environment still apply.
// At exit the engine's threads are still ending on their own, and the leak check, which stops
// every thread to read its stack and thread-local storage, has crashed on a thread whose storage
// went away under it (rarely, under load): these programs wait for the threads to settle before
// the check. (Not reading thread-local storage at all, use_tls=0, would report what glib and
// libcrypto keep there as leaks.)
#if defined(__SANITIZE_ADDRESS__)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

std::size_t threadCount() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error))
        ++count;
    return count;
}

// Returns once no thread has come or gone for 500 ms, or after 5 s.
void awaitSettledThreads() {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + 5s;
    auto count = threadCount();
    auto settledSince = Clock::now();
    while (Clock::now() < deadline && Clock::now() - settledSince < 500ms) {
        std::this_thread::sleep_for(20ms);
        if (const auto now = threadCount(); now != count) {
            count = now;
            settledSince = Clock::now();
        }
    }
}

// Registered after the sanitizer's own exit handler, so it runs before the leak check.
[[maybe_unused]] const int awaitAtExit = std::atexit(awaitSettledThreads);

} // namespace

extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif
