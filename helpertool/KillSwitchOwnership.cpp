/*
 * Stores one line, a decimal uid with an optional pending mark, and judges from an owner and the
 * table's state who may change the kill switch. Writing replaces the whole file, and restoring
 * goes through either writing or forgetting, so a record read before a change can be put back
 * afterwards.
 */
#include "helpertool/KillSwitchOwnership.h"

#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <charconv>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The leading space belongs to the mark: cutting it from "1000 pending" leaves "1000", which must
// parse to its last character.
constexpr std::string_view pendingWord = " pending";

} // namespace

KillSwitchOwnership::KillSwitchOwnership(fs::path file) : file_(std::move(file)) {}

std::optional<KillSwitchOwnership::Record> KillSwitchOwnership::read() const {
    std::ifstream in(file_);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    Record record;
    std::string_view uid = text;
    if (uid.ends_with(pendingWord)) {
        record.pending = true;
        uid.remove_suffix(pendingWord.size());
    }
    // Parsing stops at the first character that is no digit, so "1000x" is caught by the end
    // check; a uid too large for the type sets the error.
    const auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), record.owner);
    if (uid.empty() || ec != std::errc() || end != uid.data() + uid.size())
        return std::nullopt;
    return record;
}

std::optional<uid_t> KillSwitchOwnership::owner() const {
    const auto record = read();
    return record ? std::optional<uid_t>(record->owner) : std::nullopt;
}

std::optional<std::string> KillSwitchOwnership::write(const Record& record) const {
    if (!platform::Paths::ensurePrivateDirectory(file_.parent_path()))
        return "cannot create " + file_.parent_path().string();
    return platform::replaceFileAtomically(
        file_, std::to_string(record.owner) + std::string(record.pending ? pendingWord : "") + "\n",
        0600);
}

std::optional<std::string> KillSwitchOwnership::restore(const std::optional<Record>& record) const {
    return record ? write(*record) : forget();
}

std::optional<std::string> KillSwitchOwnership::forget() const {
    std::error_code ec;
    // A file that does not exist sets no error here, so forgetting twice succeeds.
    fs::remove(file_, ec);
    if (ec)
        return "cannot remove " + file_.string() + ": " + ec.message();
    return std::nullopt;
}

bool KillSwitchOwnership::mayChange(uid_t requester, bool tableLoaded, std::optional<uid_t> owner) {
    return requester == 0 || !tableLoaded || (owner && *owner == requester);
}
