/*
 * Writes the content to a mkstemp file and renames that over the target only once the write, the
 * mode change and the fsync have all succeeded; on a later failure the temporary file is unlinked.
 */
#include "platform/posix/AtomicFile.h"

#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> replaceFileAtomically(const std::filesystem::path& file,
                                                 std::string_view content, mode_t mode) {
    // It sits in the target's own folder because rename cannot cross file systems; mkstemp fills
    // in the X's in place.
    std::string temporary = file.string() + ".XXXXXX";
    UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd)
        return "cannot create a file beside " + file.string() + ": " + std::strerror(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    // mkstemp creates the file 0600, and fchmod, unlike open, ignores the umask.
    const bool ok =
        written == content.size() && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + file.string() + ": " + reason;
    }
    return std::nullopt;
}

} // namespace platform
