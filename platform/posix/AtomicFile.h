#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Replaces `file` with `content` in one step: the bytes go to a temporary file beside it, which
// is flushed to disk and renamed over the old one. Readers see the old file or the new one,
// never a part. Nothing on success, otherwise why it failed.
std::optional<std::string> replaceFileAtomically(const std::filesystem::path& file,
                                                 std::string_view content, mode_t mode);

} // namespace platform
