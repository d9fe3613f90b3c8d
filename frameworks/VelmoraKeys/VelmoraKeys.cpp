/*
 * Reads named texts from a JSON file when an object is constructed and answers lookups from that
 * copy. A later change of the file or its path reaches only objects made afterwards, so
 * setKeysFile() belongs before construction. The chosen path and the messages already printed are
 * shared by the whole process under one mutex, while the values belong to each object.
 */
#include "frameworks/VelmoraKeys/VelmoraKeys.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

std::mutex stateMutex;
std::filesystem::path chosenFile;
std::set<std::string> reported;

void reportOnce(const std::string& what) {
    std::lock_guard lock(stateMutex);
    // insert() reports true only for a text not yet in the set, so a repeated message is dropped.
    if (reported.insert(what).second)
        platform::printLine("VelmoraKeys: " + what);
}

} // namespace

std::filesystem::path VelmoraKeys::keysFile() {
    {
        std::lock_guard lock(stateMutex);
        if (!chosenFile.empty())
            return chosenFile;
    }
    // Named, not made: reading the keys makes no folder, so a program that finds none (devservice
    // without --keys) leaves nothing behind.
    return platform::Paths::configHome() / platform::buildconfig::applicationBundleIdentifier /
           "VelmoraKeys.json";
}

void VelmoraKeys::setKeysFile(std::filesystem::path file) {
    std::lock_guard lock(stateMutex);
    chosenFile = std::move(file);
    // Lets a problem already printed for the previous file be printed again for the new one.
    reported.clear();
}

const std::vector<std::string>& VelmoraKeys::accessorNames() {
    static const std::vector<std::string> names = {
        "aWSClientIDMac",           "aWSSecretMac",
        "loginHeaderSaltMac",       "aPISalt",
        "errorReportingDSNMac",     "analyticsTokenDev",
        "analyticsTokenQA",         "analyticsTokenBeta",
        "analyticsTokenProduction", "analyticsTokenAlpha",
        "passwordKeyMac",           "zephSecretKeyMac",
    };
    return names;
}

namespace {

// Reads the keys file into `values`; why it cannot be used, if it cannot.
std::optional<std::string> readKeysFile(const std::filesystem::path& file,
                                        std::map<std::string, std::string>& values) {
    // As the settings beside it: never a file of another user's, nor one in another user's folder.
    if (const auto theirs = platform::Paths::anotherUsersOnTheWay(file))
        return "refusing " + file.string() + ": " + (*theirs == file ? "it" : theirs->string()) +
               " belongs to another user";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return "no keys file at " + file.string();
    // Any permission bit for group or others refuses the file: 0640 leaves 040 and fails, 0600
    // leaves 0 and passes.
    if ((info.st_mode & 077) != 0)
        return "refusing " + file.string() + ": readable by others (chmod 600 it)";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto document = platform::json::tryParse(text.str());
    if (!document || !document->is_object())
        return "the keys file " + file.string() + " is not a JSON object";
    // Entries that are not strings are skipped, so they later count as missing.
    for (const auto& [name, item] : document->items())
        if (item.is_string())
            values[name] = item.get<std::string>();
    return std::nullopt;
}

} // namespace

VelmoraKeys::VelmoraKeys() {
    if (const auto problem = readKeysFile(keysFile(), values_))
        reportOnce(*problem);
}

// Reads the file afresh into a map that is thrown away, and prints nothing.
std::optional<std::string> VelmoraKeys::problem() {
    std::map<std::string, std::string> values;
    return readKeysFile(keysFile(), values);
}

std::string VelmoraKeys::value(const std::string& name) const {
    auto it = values_.find(name);
    // An entry that is present but empty is returned without a report.
    if (it == values_.end()) {
        reportOnce("no value for " + name);
        return {};
    }
    return it->second;
}
