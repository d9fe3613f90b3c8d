#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The temporary file a download writes before it is renamed into place: "." + the final file's
// name + "." + six random characters, beside the final file. The download holds it locked
// (flock) from its creation until it is renamed or removed, so that a sweep can tell the file
// of a download in progress - in this program or in another running copy - from one that a
// killed program left behind.
class DownloadTemporary {
public:
    struct Created {
        int fd; // open for writing and locked; the caller closes it
        std::filesystem::path path;
    };

    // Creates and locks a new temporary for `finalPath` (mode 0600). Nothing when it cannot be
    // made (errno tells why).
    static std::optional<Created> create(const std::filesystem::path& finalPath);

    // Whether `fileName` has the form of a temporary's name.
    static bool isTemporaryName(std::string_view fileName);

    // Removes the temporaries in `folder` that no download holds open; everything else there
    // stays. Answers how many were removed.
    static std::size_t removeAbandoned(const std::filesystem::path& folder);
};

} // namespace platform
