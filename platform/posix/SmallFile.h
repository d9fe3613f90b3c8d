#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// A small file read whole, one whose place others may have changed: it is opened without
// following a link in its last step and without waiting for a writer (a named pipe in its place
// opens at once), and read only when it is a regular file of at most the given size.
struct SmallFile {
    enum class Status {
        read,       // `content` holds it
        missing,    // nothing of that name
        notRegular, // a link, a named pipe, a folder, a device, ...
        tooLarge,
        unreadable, // `error` says why
    };

    static SmallFile read(const std::filesystem::path& file, std::size_t maximumSize);

    Status status = Status::missing;
    std::string content;
    int error = 0; // errno, when unreadable
};

} // namespace platform
