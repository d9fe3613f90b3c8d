#include "platform/http/DownloadTemporary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The random part that mkstemp puts in place of "XXXXXX".
constexpr std::size_t randomLength = 6;

} // namespace

std::optional<DownloadTemporary::Created> DownloadTemporary::create(const fs::path& finalPath) {
    // A sweep may remove a new temporary between its creation and its lock (it then has no name
    // left): another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern =
            (finalPath.parent_path() / ("." + finalPath.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat status {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0) {
            const int error = errno;
            ::unlink(pattern.c_str());
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (status.st_nlink > 0)
            return Created{fd, pattern};
        ::close(fd);
    }
    errno = EAGAIN;
    return std::nullopt;
}

bool DownloadTemporary::isTemporaryName(std::string_view fileName) {
    // "." + a name + "." + the random part.
    if (fileName.size() < 3 + randomLength || fileName.front() != '.')
        return false;
    const std::string_view random = fileName.substr(fileName.size() - randomLength);
    return fileName[fileName.size() - randomLength - 1] == '.' &&
           std::all_of(random.begin(), random.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::size_t DownloadTemporary::removeAbandoned(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path path = entry.path();
        if (!isTemporaryName(path.filename().string()))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // Held by no download, and still the file of that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace platform
