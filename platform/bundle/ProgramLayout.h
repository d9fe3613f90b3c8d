#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Where the files that ship with a program are, found only from the program's own place, never
// from a folder fixed when it was built:
// - installed, the program lies in the "bin" folder of its installation (the bundle's Contents
//   folder, "<prefix>/bin/velmora") and its files lie below that prefix;
// - in a build tree, the program lies below the build's top folder, which holds the file
//   "velmora-build-tree" (written by the build and owned by the program's owner; it names the
//   source tree), and its files lie where the build puts them.
// A program anywhere else finds none of its files: what needs one fails and says which.
class ProgramLayout {
public:
    enum class Kind { Installed, BuildTree };

    // The running program's (/proc/self/exe).
    static std::optional<ProgramLayout> running();
    // The layout of the program at `program`, an absolute path.
    static std::optional<ProgramLayout> of(const std::filesystem::path& program);

    Kind kind() const { return kind_; }
    // The installation prefix, or the build tree's top folder.
    const std::filesystem::path& top() const { return top_; }
    // The source tree a build tree was built from (empty for an installed program).
    const std::filesystem::path& sourceTree() const { return sourceTree_; }
    // A file of the program: `installed` below the prefix, or `inBuildTree` below the build
    // tree's top folder (both relative paths).
    std::filesystem::path file(std::string_view installed, std::string_view inBuildTree) const;

    // The marker file's name in a build tree's top folder.
    static constexpr std::string_view buildTreeMarker = "velmora-build-tree";

private:
    ProgramLayout(Kind kind, std::filesystem::path top, std::filesystem::path sourceTree = {})
        : kind_(kind), top_(std::move(top)), sourceTree_(std::move(sourceTree)) {}

    Kind kind_;
    std::filesystem::path top_;
    std::filesystem::path sourceTree_;
};

} // namespace platform
