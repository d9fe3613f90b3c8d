#include "platform/bundle/ProgramLayout.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::size_t maximumMarkerSize = 4096;

// The source tree a build tree's marker names; nothing when `marker` is no marker of the build
// that made `program` (missing, not a regular file, owned by someone else, or not naming an
// absolute folder).
std::optional<fs::path> sourceTreeOf(const fs::path& marker, const struct stat& program) {
    struct stat info {};
    if (::lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != program.st_uid || info.st_size > static_cast<off_t>(maximumMarkerSize))
        return std::nullopt;
    std::ifstream in(marker);
    std::string line;
    if (!std::getline(in, line) || line.empty() || line.front() != '/')
        return std::nullopt;
    return fs::path(line);
}

} // namespace

std::optional<ProgramLayout> ProgramLayout::running() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return of(program);
}

std::optional<ProgramLayout> ProgramLayout::of(const fs::path& program) {
    struct stat programInfo {};
    if (!program.is_absolute() || ::stat(program.c_str(), &programInfo) != 0)
        return std::nullopt;
    const fs::path folder = program.parent_path();
    if (folder.filename() == "bin")
        return ProgramLayout(Kind::Installed, folder.parent_path());
    // The nearest folder above holding a marker decides; one owned by someone else is no
    // build tree of this program's, and nothing above it is looked at.
    for (fs::path dir = folder; !dir.empty(); dir = dir.parent_path()) {
        const fs::path marker = dir / buildTreeMarker;
        std::error_code ec;
        const auto type = fs::symlink_status(marker, ec).type();
        if (type != fs::file_type::not_found && type != fs::file_type::none) {
            auto source = sourceTreeOf(marker, programInfo);
            if (!source)
                return std::nullopt;
            return ProgramLayout(Kind::BuildTree, dir, std::move(*source));
        }
        if (dir == dir.root_path())
            break;
    }
    return std::nullopt;
}

fs::path ProgramLayout::file(std::string_view installed, std::string_view inBuildTree) const {
    return top_ / (kind_ == Kind::Installed ? installed : inBuildTree);
}

} // namespace platform
