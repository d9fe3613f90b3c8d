/*
 * Breaks SQLite database files in chosen ways and afterwards checks that such a file was set
 * aside. `damage` makes three of its kinds of damage with plain file operations and hands the
 * fourth to `garbleTable`, which asks SQLite where a table lies and then writes past it, straight
 * into the file. `movedAsideOnce` finds the renamed files through `movedAside` and compares with
 * bytes its caller passes in, so these have to be read after the damage is done.
 */
#include "tests/support/DamagedFile.h"

#include "tests/support/TestEnvironment.h"

#include <fstream>
#include <sqlite3.h>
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
    case Damage::GarbledTable:
        return "GarbledTable";
    }
    return "unknown";
}

void damage(const fs::path& file, Damage damage) {
    const auto size = fs::file_size(file);
    // A SQLite header is 100 bytes long, so the writes and reads at fixed offsets below stay
    // inside the file.
    if (size < 100)
        throw std::runtime_error(file.string() + " is too small to be a database");
    if (damage == Damage::CutToHalf) {
        fs::resize_file(file, size / 2);
        return;
    }
    if (damage == Damage::GarbledTable) {
        garbleTable(file, {});
        return;
    }
    // Opening for both reading and writing keeps the existing bytes; `out` alone would empty the
    // file.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    if (damage == Damage::BadHeader) {
        stream.seekp(0);
        // These 45 bytes replace the 16-byte signature and run on over the page size at offset 16;
        // the file's length stays the same.
        stream << "Not a database any more, after a stray write.";
        return;
    }
    // The page size is the header's big-endian 16-bit value at offset 16 (1 stands for 65536).
    unsigned char header[2] = {};
    stream.seekg(16);
    stream.read(reinterpret_cast<char*>(header), 2);
    // Bytes 0x10 0x00 give 16 * 256 = 4096.
    std::size_t pageSize = (std::size_t(header[0]) << 8) | header[1];
    if (pageSize == 1)
        pageSize = 65536;
    // 512 is SQLite's smallest page size; a failed read leaves both bytes zero and ends here too.
    if (pageSize < 512 || size < 2 * pageSize)
        throw std::runtime_error(file.string() + " has no second page to garble");
    // Pages count from 1, so the second starts one page size into the file.
    stream.seekp(static_cast<std::streamoff>(pageSize));
    const std::string garbage(pageSize, '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

namespace {

// One statement's first column as an integer; throws on failure (or when the statement says
// that it could not do its work, as a busy checkpoint does in its first column).
std::int64_t single(sqlite3* db, const std::string& sql, const std::string& text = {}) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK && !text.empty())
        rc = sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    // A statement that ends without a row gives 0, which `garbleTable` takes as "no such table".
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    // Copied before the finalize, as SQLite may reuse the message's memory in later calls.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + message);
    return value;
}

} // namespace

void garbleTable(const fs::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open still leaves a handle to close, except when there was no memory for one.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    try {
        // A page left in the write-ahead log would be read in place of the garbled one in the
        // file.
        if (single(db, "PRAGMA wal_checkpoint(TRUNCATE)") != 0)
            throw std::runtime_error("the write-ahead log of " + file.string() +
                                     " could not be written into it");
        // In LIKE a bare `_` matches any character; the `!` escape makes it a literal underscore.
        const std::int64_t root =
            table.empty()
                ? single(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'table'"
                             " AND name NOT LIKE 'sqlite!_%' ESCAPE '!'"
                             " AND name NOT LIKE '!_!_%' ESCAPE '!' ORDER BY rootpage LIMIT 1")
                : single(db,
                         "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                         table);
        if (root < 1)
            throw std::runtime_error(file.string() + " has no table " + table);
        const std::int64_t pageSize = single(db, "PRAGMA page_size");
        {
            std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
            // Root page 3 with 4096-byte pages starts at byte 8192.
            stream.seekp(static_cast<std::streamoff>((root - 1) * pageSize));
            const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
            stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
            // The flush also reports an earlier failure to open, seek or write, since the stream
            // keeps its error state.
            if (!stream.flush())
                throw std::runtime_error("cannot write " + file.string());
        }
        // The same number is written back, so the program's version stays as it was; the write has
        // to follow the garbage, or a connection could reload the page while still intact.
        const std::int64_t version = single(db, "PRAGMA user_version");
        single(db, "PRAGMA user_version = " + std::to_string(version));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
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

testing::AssertionResult movedAsideOnce(const fs::path& file, const std::string& what,
                                        const std::string& printed, const std::string& damaged) {
    const std::string line = what + " " + file.string() + " cannot be used";
    // The first and last match at the same place mean exactly one.
    if (printed.find(line) == std::string::npos || printed.find(line) != printed.rfind(line))
        return testing::AssertionFailure() << "not said once: " << line << "\n" << printed;
    const auto aside = movedAside(file);
    if (aside.size() != 1)
        return testing::AssertionFailure() << aside.size() << " files moved aside";
    const std::string kept = readFile(aside.front());
    const std::size_t page = 4096;
    // The length checks come first: `compare` throws when its start lies past the end of the
    // string.
    if (kept.size() != damaged.size() || kept.size() < page ||
        kept.compare(page, std::string::npos, damaged, page) != 0)
        return testing::AssertionFailure() << aside.front() << " is not the damaged file";
    return testing::AssertionSuccess();
}

} // namespace testsupport
