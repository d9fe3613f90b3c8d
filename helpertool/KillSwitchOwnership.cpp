#include "helpertool/KillSwitchOwnership.h"

#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <charconv>
#include <fstream>

namespace fs = std::filesystem;

KillSwitchOwnership::KillSwitchOwnership(fs::path file) : file_(std::move(file)) {}

std::optional<uid_t> KillSwitchOwnership::owner() const {
    std::ifstream in(file_);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    uid_t uid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return uid;
}

std::optional<std::string> KillSwitchOwnership::record(uid_t owner) const {
    if (!platform::Paths::ensurePrivateDirectory(file_.parent_path()))
        return "cannot create " + file_.parent_path().string();
    return platform::replaceFileAtomically(file_, std::to_string(owner) + "\n", 0600);
}

void KillSwitchOwnership::forget() const {
    std::error_code ec;
    fs::remove(file_, ec);
}

bool KillSwitchOwnership::mayChange(uid_t requester, bool tableLoaded, std::optional<uid_t> owner) {
    return requester == 0 || !tableLoaded || (owner && *owner == requester);
}
