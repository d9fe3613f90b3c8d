#include "tests/support/DamagedFile.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

std::string damageName(Damage damage) {
    return damage == Damage::CutToHalf ? "CutToHalf" : "BadHeader";
}

void damage(const fs::path& file, Damage damage) {
    const auto size = fs::file_size(file);
    if (size < 100)
        throw std::runtime_error(file.string() + " is too small to be a database");
    if (damage == Damage::CutToHalf) {
        fs::resize_file(file, size / 2);
        return;
    }
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(0);
    stream << "Not a database any more, after a stray write.";
}

std::vector<fs::path> movedAside(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string prefix = file.filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && !name.ends_with("-wal") && !name.ends_with("-shm") &&
            !name.ends_with("-journal"))
            found.push_back(entry.path());
    }
    return found;
}

} // namespace testsupport
