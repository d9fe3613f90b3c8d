/*
 * Turns the path of a program's file into the folder its other files hang from. running() takes
 * the path from /proc and hands it to of(), which settles whose files count (the owner of the
 * program's file), picks the kind of layout and checks the way down to the program. The
 * TrustedTree built there stays in the layout, and file() and sourceFile() put each path asked for
 * through it again, so a resolved layout says nothing yet about a single file.
 */
#include "platform/bundle/ProgramLayout.h"

#include "platform/posix/TrustedTree.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::size_t maximumMarkerSize = 4096;

// The source tree that the marker in the checked folder `top` names; nothing when it is no
// trusted regular file of at most 4 KiB naming an absolute folder.
std::optional<fs::path> sourceTreeOf(const TrustedTree& tree, int top) {
    std::string problem;
    // O_NONBLOCK keeps the open from hanging on a FIFO that bears the marker's name; the
    // regular-file test below then refuses it.
    const UniqueFd marker = tree.openBelow(top, std::string(ProgramLayout::buildTreeMarker),
                                           problem, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (!marker || ::fstat(marker.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > static_cast<off_t>(maximumMarkerSize))
        return std::nullopt;
    std::string text(maximumMarkerSize, '\0');
    ssize_t n = 0;
    do {
        n = ::pread(marker.get(), text.data(), text.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return std::nullopt;
    text.resize(std::size_t(n));
    const std::string line = text.substr(0, text.find('\n'));
    // A relative path would depend on the working folder, so only an absolute one counts.
    if (line.empty() || line.front() != '/')
        return std::nullopt;
    return fs::path(line);
}

std::optional<fs::path> trustedFile(const TrustedTree& tree, const fs::path& top,
                                    std::string_view relative, std::string* problem) {
    // `problem` is written only on a refusal; on success the caller's text stays as it was.
    if (auto why = tree.problem(top, fs::path(relative))) {
        if (problem)
            *problem = std::move(*why);
        return std::nullopt;
    }
    return top / relative;
}

} // namespace

std::optional<ProgramLayout> ProgramLayout::running() {
    std::error_code ec;
    // When the program's file has been deleted, Linux adds " (deleted)" to this path, and the stat
    // in of() then finds nothing there.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return of(program);
}

std::optional<ProgramLayout> ProgramLayout::of(const fs::path& path) {
    // Done on the text alone, so that parent_path() below works on real folder names:
    // "/opt/v/lib/../bin/velmora" becomes "/opt/v/bin/velmora", with "/opt/v" as its top.
    const fs::path program = path.lexically_normal();
    struct stat programInfo {};
    if (!program.is_absolute() || ::stat(program.c_str(), &programInfo) != 0)
        return std::nullopt;
    const TrustedTree tree(programInfo.st_uid);
    const fs::path folder = program.parent_path();
    // This comes before the search for a marker: a program in a folder called "bin" counts as
    // installed even below a build tree.
    if (folder.filename() == "bin") {
        const fs::path top = folder.parent_path();
        if (tree.problem(top, program.lexically_relative(top)))
            return std::nullopt;
        return ProgramLayout(Kind::Installed, tree, top);
    }
    // The nearest folder above holding a marker decides; one that cannot be trusted is no
    // build tree of this program's, and nothing above it is looked at.
    for (fs::path dir = folder; !dir.empty(); dir = dir.parent_path()) {
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link named like the marker
        // also ends the search.
        const auto type = fs::symlink_status(dir / buildTreeMarker, ec).type();
        if (type != fs::file_type::not_found && type != fs::file_type::none) {
            std::string problem;
            // The program and the marker are both checked from this one open folder, so both
            // answers hold for the same folder even if its path changes meanwhile.
            const UniqueFd top = tree.openTop(dir, problem);
            if (!top || !tree.openBelow(top.get(), program.lexically_relative(dir), problem))
                return std::nullopt;
            auto source = sourceTreeOf(tree, top.get());
            if (!source)
                return std::nullopt;
            return ProgramLayout(Kind::BuildTree, tree, dir, std::move(*source));
        }
        // The parent of "/" is "/" again; without this the loop would not end.
        if (dir == dir.root_path())
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> ProgramLayout::file(std::string_view installed,
                                            std::string_view inBuildTree,
                                            std::string* problem) const {
    return trustedFile(tree_, top_, kind_ == Kind::Installed ? installed : inBuildTree, problem);
}

std::optional<fs::path> ProgramLayout::sourceFile(std::string_view relative,
                                                  std::string* problem) const {
    // sourceTreeOf gives only absolute paths, so an empty one means an installed layout.
    if (sourceTree_.empty()) {
        if (problem)
            *problem = "an installed program has no source tree";
        return std::nullopt;
    }
    return trustedFile(tree_, sourceTree_, relative, problem);
}

} // namespace platform
