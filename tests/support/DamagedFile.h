#pragma once

// Database files damaged as a power cut, a full disk or a stray write leaves them, and the
// places a program moved such a file aside to.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

enum class Damage {
    CutToHalf,   // the second half of the file is gone
    BadHeader,   // the first bytes are overwritten
    GarbledPage, // the second page is overwritten, the header intact (a torn write)
    // The root page of the file's first table (the lowest, leaving out SQLite's own and those
    // named "__...") is overwritten, the header and schema intact: a torn write that only a
    // statement reading that table meets, however late.
    GarbledTable,
};

std::string damageName(Damage damage);

// Damages the (closed) database file.
void damage(const std::filesystem::path& file, Damage damage);

// Overwrites the root page of `table` (empty: the first table, as Damage::GarbledTable) in the
// database file, its header and schema intact: a torn write that only a statement reading that
// table meets. The file may be open in the program: what its write-ahead log holds is written
// into the file first, and a change of the header afterwards makes every connection read its
// pages from the file again. Throws when the file or the table cannot be reached.
void garbleTable(const std::filesystem::path& file, const std::string& table);

// The files beside `file` named as a damaged one moved aside ("<name>.damaged-<time>"), without
// their "-wal", "-shm" and "-journal" companions.
std::vector<std::filesystem::path> movedAside(const std::filesystem::path& file);

// Whether `file` was moved aside once while the program ran, said in one line of `printed`
// ("<what> <file> cannot be used ..."), and kept as `damaged` was (but for its first page, whose
// header counters closing the last connection may write).
testing::AssertionResult movedAsideOnce(const std::filesystem::path& file, const std::string& what,
                                        const std::string& printed, const std::string& damaged);

} // namespace testsupport
