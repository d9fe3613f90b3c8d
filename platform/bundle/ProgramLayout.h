#pragma once

#include "platform/posix/TrustedTree.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Where the files that ship with a program are, found only from the program's own place, never
// from a folder fixed when it was built:
// - installed, the program lies in the "bin" folder of its installation (the bundle's Contents
//   folder, "<prefix>/bin/velmora") and its files lie below that prefix;
// - in a build tree, the program lies below the build's top folder, which holds the file
//   "velmora-build-tree" (written by the build; it names the source tree), and its files lie
//   where the build puts them.
// A program anywhere else finds none of its files: what needs one fails and says which.
//
// The program trusts only what nobody but root and its owner (the owner of its file) can
// change (platform::TrustedTree): a layout resolves only when its top folder, every folder from
// there down to the program, the program and the build tree's marker pass, and each file asked
// for passes with every folder on the way down to it from the top. The folders above the top
// are not the program's and are not looked at.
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
    // The owner of the program's file: the one user besides root whose files it uses.
    uid_t owner() const { return tree_.owner(); }

    // A file or folder of the program: `installed` below the prefix, or `inBuildTree` below the
    // build tree's top folder (both relative paths). Nothing when it is missing or cannot be
    // trusted, with the reason in `problem` when given.
    std::optional<std::filesystem::path> file(std::string_view installed,
                                              std::string_view inBuildTree,
                                              std::string* problem = nullptr) const;
    // A file or folder of a build tree's source tree, checked from the source tree's top
    // folder down; nothing for an installed program.
    std::optional<std::filesystem::path> sourceFile(std::string_view relative,
                                                    std::string* problem = nullptr) const;

    // The marker file's name in a build tree's top folder.
    static constexpr std::string_view buildTreeMarker = "velmora-build-tree";

private:
    ProgramLayout(Kind kind, TrustedTree tree, std::filesystem::path top,
                  std::filesystem::path sourceTree = {})
        : kind_(kind), tree_(std::move(tree)), top_(std::move(top)),
          sourceTree_(std::move(sourceTree)) {}

    Kind kind_;
    TrustedTree tree_; // the owner's, which checks every file asked for
    std::filesystem::path top_;
    std::filesystem::path sourceTree_;
};

} // namespace platform
