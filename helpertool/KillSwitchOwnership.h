#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Which user's kill switch is loaded: the uid that enabled it, kept in a root-only file beside
// the rule file so that it outlives the daemon's idle exit. The table itself goes with a reboot,
// and a record is only ever read together with whether the table is loaded.
//
// The owner is recorded as pending before a table is loaded and confirmed after, so a daemon that
// ends in between leaves the owner known: "<uid> pending", later "<uid>" (the form records have
// always had).
class KillSwitchOwnership {
public:
    struct Record {
        uid_t owner = 0;
        bool pending = false; // its table was being loaded
        bool operator==(const Record&) const = default;
    };

    explicit KillSwitchOwnership(std::filesystem::path file);

    // The record; nothing when none exists or it cannot be read.
    std::optional<Record> read() const;
    // The recorded owner, pending or confirmed.
    std::optional<uid_t> owner() const;
    // Replaces the record (file 0600, folders made 0700); nothing on success, otherwise why not.
    std::optional<std::string> write(const Record& record) const;
    // Puts `record` back as it was: written, or removed when there was none.
    std::optional<std::string> restore(const std::optional<Record>& record) const;
    // Removes the record; nothing on success (none there included), otherwise why not.
    std::optional<std::string> forget() const;

    // Whether `requester` may replace or remove the kill switch: root always; anyone else when
    // no table is loaded (a record left from before a reboot counts for nothing) or when it is
    // the recorded owner, pending or not. A loaded table whose owner is unknown (the record was
    // lost) is root's alone.
    static bool mayChange(uid_t requester, bool tableLoaded, std::optional<uid_t> owner);

private:
    std::filesystem::path file_;
};
