#include "tests/support/DamagedFile.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

std::string damageName(Damage damage) {
    switch (damage) {
    case Damage::CutToHalf:
        return "CutToHalf";
    case Damage::BadHeader:
        return "BadHeader";
    case Damage::GarbledPage:
        return "GarbledPage";
    }
    return "unknown";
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
    if (damage == Damage::BadHeader) {
        stream.seekp(0);
        stream << "Not a database any more, after a stray write.";
        return;
    }
    // The page size is the header's big-endian 16-bit value at offset 16 (1 stands for 65536).
    unsigned char header[2] = {};
    stream.seekg(16);
    stream.read(reinterpret_cast<char*>(header), 2);
    std::size_t pageSize = (std::size_t(header[0]) << 8) | header[1];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || size < 2 * pageSize)
        throw std::runtime_error(file.string() + " has no second page to garble");
    stream.seekp(static_cast<std::streamoff>(pageSize));
    const std::string garbage(pageSize, '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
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
