#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/types.h>

// Which file, in which version: device, inode, size, modification and change times. Any write
// to a file gives it a new change time, which its owner cannot set back.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The identity of the file open at `fd`, or at `path`; nothing when it cannot be read.
    static std::optional<FileIdentity> of(int fd);
    static std::optional<FileIdentity> of(const std::filesystem::path& path);
    bool operator==(const FileIdentity& other) const;
};
