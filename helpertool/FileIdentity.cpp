/*
 * Takes a file's identity from fstat or stat and compares two of them field by field, nanoseconds
 * included, so a caller can tell whether a file was replaced or written to in between.
 */
#include "helpertool/FileIdentity.h"

#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileIdentity identity(const struct stat& status) {
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                        status.st_ctim};
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return identity(status);
}

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, so the identity is that of the file the link leads to.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity(status);
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}
