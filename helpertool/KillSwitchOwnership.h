#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Which user's kill switch is loaded: the uid that enabled it, kept in a root-only file beside
// the rule file so that it outlives the daemon's idle exit. The table itself goes with a reboot,
// and a record is only ever read together with whether the table is loaded.
class KillSwitchOwnership {
public:
    explicit KillSwitchOwnership(std::filesystem::path file);

    // The recorded owner; nothing when no record exists or it cannot be read.
    std::optional<uid_t> owner() const;
    // Records `owner` (file 0600, folders made 0700); nothing on success, otherwise why not.
    std::optional<std::string> record(uid_t owner) const;
    void forget() const;

    // Whether `requester` may replace or remove the kill switch: root always; anyone else when
    // no table is loaded (a record left from before a reboot counts for nothing) or when it is
    // the recorded owner. A loaded table whose owner is unknown (the daemon ended between
    // loading it and recording, the record was lost) is root's alone.
    static bool mayChange(uid_t requester, bool tableLoaded, std::optional<uid_t> owner);

private:
    std::filesystem::path file_;
};
