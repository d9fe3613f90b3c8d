#pragma once

#include <filesystem>

struct sqlite3;

namespace testsupport {

// Another connection holding the write lock of an SQLite database file until released: the
// writes of the file's owner wait meanwhile, as on a slow disk (in WAL mode its reads go on).
// Throws std::runtime_error when the lock cannot be taken.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void release();

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

} // namespace testsupport
