#include "fuzz/support/ScratchDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fuzzsupport {

namespace {

std::filesystem::path made;

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
}

std::filesystem::path makeScratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder from " + pattern);
    made = pattern;
    // Removal needs only the file system, so it may run after the libraries' own statics are gone.
    std::atexit(removeScratch);
    return made;
}

} // namespace

const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = makeScratch();
    return directory;
}

} // namespace fuzzsupport
