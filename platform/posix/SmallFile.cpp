/*
 * Reads a file into memory in one call, refusing by status whatever is not a regular file within
 * the size limit. The content is filled in only when the status is read.
 */
#include "platform/posix/SmallFile.h"

#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SmallFile SmallFile::read(const std::filesystem::path& file, std::size_t maximumSize) {
    SmallFile result;
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd) {
        result.error = errno;
        // With O_NOFOLLOW, a link as the last step makes open fail with ELOOP.
        result.status = errno == ENOENT  ? Status::missing
                        : errno == ELOOP ? Status::notRegular
                                         : Status::unreadable;
        return result;
    }
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read below.
    if (::fstat(fd.get(), &info) != 0) {
        result.error = errno;
        result.status = Status::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = Status::notRegular;
        return result;
    }
    if (std::uintmax_t(info.st_size) > maximumSize) {
        result.status = Status::tooLarge;
        return result;
    }
    // One byte more than allowed shows a file that grew since.
    std::string content(maximumSize + 1, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + size, content.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            result.status = Status::unreadable;
            return result;
        }
        if (n == 0)
            break;
        size += std::size_t(n);
    }
    // With a maximumSize of 10 the buffer has 11 bytes: a 10-byte file passes, one grown to 11 or
    // more fills it and is refused.
    if (size > maximumSize) {
        result.status = Status::tooLarge;
        return result;
    }
    content.resize(size);
    result.content = std::move(content);
    result.status = Status::read;
    return result;
}

} // namespace platform
