#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

// A database file of ours that no longer opens (a power cut, a full disk, a stray write). It is
// moved aside with its SQLite companions, so that a fresh one can take its place while the
// damaged one stays for a look, and the program never stops over its own file.
class DamagedDatabase {
public:
    // Whether an SQLite result code (primary or extended) says that the file is damaged or is no
    // database at all. Other failures (a busy or read-only file, a full disk, a missing folder)
    // say nothing about the file's content.
    static bool isDamage(int sqliteResultCode);

    // SQLite's quick check of the whole file, so that damage inside it is found when it is
    // opened and not at some later write (cheap for the small files it is meant for). SQLITE_OK;
    // SQLITE_CORRUPT with the first problem found in `problem`; or the error that kept the check
    // from reading the file, with its text in `problem`.
    static int check(sqlite3* db, std::string& problem);

    // Renames `file` to "<file>.damaged-<local time, YYYYMMDD-HHMMSS>" (with "-2", "-3", ... when
    // that name is taken), and its "-wal", "-shm" and "-journal" companions beside it under the
    // same new name, and prints one line naming `what`, the reason, the new place and what
    // follows (`then`). The new path, or nothing when the file could not be moved (said in the
    // same line). Close every connection to the file first.
    static std::optional<std::filesystem::path>
    moveAside(const std::filesystem::path& file, std::string_view what, std::string_view reason,
              std::string_view then = "starting afresh");
};

} // namespace platform
