#include "frameworks/VelmoraKeys/VelmoraKeys.h"

#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

std::mutex stateMutex;
std::filesystem::path chosenFile;
std::set<std::string> reported;

void reportOnce(const std::string& what) {
    std::lock_guard lock(stateMutex);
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
    return platform::Paths::applicationConfigDir() / "VelmoraKeys.json";
}

void VelmoraKeys::setKeysFile(std::filesystem::path file) {
    std::lock_guard lock(stateMutex);
    chosenFile = std::move(file);
    reported.clear();
}

const std::vector<std::string>& VelmoraKeys::accessorNames() {
    static const std::vector<std::string> names = {
        "aWSClientIDMac",    "aWSSecretMac",          "loginHeaderSaltMac",
        "aPISalt",           "errorReportingDSNMac",  "analyticsTokenDev",
        "analyticsTokenQA",  "analyticsTokenBeta",    "analyticsTokenProduction",
        "analyticsTokenAlpha", "passwordKeyMac",      "zephSecretKeyMac",
    };
    return names;
}

VelmoraKeys::VelmoraKeys() {
    const auto file = keysFile();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        reportOnce("no keys file at " + file.string());
        return;
    }
    if ((info.st_mode & 077) != 0) {
        reportOnce("refusing " + file.string() + ": readable by others (chmod 600 it)");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto document = platform::json::tryParse(text.str());
    if (!document || !document->is_object()) {
        reportOnce("the keys file " + file.string() + " is not a JSON object");
        return;
    }
    for (const auto& [name, item] : document->items())
        if (item.is_string())
            values_[name] = item.get<std::string>();
}

std::string VelmoraKeys::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) {
        reportOnce("no value for " + name);
        return {};
    }
    return it->second;
}
