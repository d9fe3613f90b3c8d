#pragma once

// Database files damaged as a power cut, a full disk or a stray write leaves them, and the
// places a program moved such a file aside to.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

enum class Damage {
    CutToHalf,   // the second half of the file is gone
    BadHeader,   // the first bytes are overwritten
    GarbledPage, // the second page is overwritten, the header intact (a torn write)
};

std::string damageName(Damage damage);

// Damages the (closed) database file.
void damage(const std::filesystem::path& file, Damage damage);

// The files beside `file` named as a damaged one moved aside ("<name>.damaged-<time>"), without
// their "-wal", "-shm" and "-journal" companions.
std::vector<std::filesystem::path> movedAside(const std::filesystem::path& file);

} // namespace testsupport
