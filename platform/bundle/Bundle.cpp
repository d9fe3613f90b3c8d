/*
 * Holds the application's identity and settings as a dictionary of typed values, and finds
 * resource files in an ordered list of directories. The shared instance is assembled once from the
 * build's constants, with runtime settings applied over them, and from the directories found
 * beside the running program. Named accessors are thin lookups into the dictionary, so the key
 * strings here have to agree with those used to fill it. A resource lookup checks the requested
 * name first, then tries each directory in turn and returns the first file that passes.
 */
#include "platform/bundle/Bundle.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/bundle/ProgramLayout.h"
#include "platform/bundle/RuntimeSettings.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"

#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Guards `mainOverride`; the built instance needs no lock, since it is a function-local static
// that does not change once made.
std::mutex mainMutex;
std::shared_ptr<const Bundle> mainOverride;

// The directories in search order, with the owner their files are later checked against.
struct ResourceDirs {
    std::vector<fs::path> dirs;
    std::optional<uid_t> owner;
};

// Beside the running program: share/velmora of its installation, or the build tree's generated
// resources and then the source tree's; only those the program can trust.
ResourceDirs defaultResourceDirs() {
    // Without a known layout there are no directories and no owner, so the bundle still answers
    // for its values but finds no resources.
    const auto layout = ProgramLayout::running();
    if (!layout)
        return {};
    ResourceDirs found{{}, layout->owner()};
    // A directory that is refused is reported and left out rather than ending the search, so the
    // others remain usable.
    const auto add = [&found](std::optional<fs::path> dir, const std::string& problem) {
        if (dir)
            found.dirs.push_back(std::move(*dir));
        else
            printLine("Resources not used: " + problem);
    };
    std::string problem;
    auto dir = layout->file("share/velmora", "resources", &problem);
    add(std::move(dir), problem);
    // The source tree comes second, so a generated resource wins over a source file of the same
    // name. An installed program does not look there at all.
    if (layout->kind() == ProgramLayout::Kind::BuildTree) {
        dir = layout->sourceFile("resources", &problem);
        add(std::move(dir), problem);
    }
    return found;
}

} // namespace

// The tree check exists only when an owner is given. A bundle made without one returns resources
// from its directories with no such check.
Bundle::Bundle(InfoDictionary info, std::vector<fs::path> resourceDirs,
               std::optional<uid_t> resourceOwner)
    : info_(std::move(info)), resourceDirs_(std::move(resourceDirs)),
      resourceTree_(resourceOwner ? std::optional<TrustedTree>(std::in_place, *resourceOwner)
                                  : std::nullopt) {}

// The value's type matters as much as its key: "Data Store Version" is the one integer and is read
// through `integer`, while the rest are strings, "CFBundleVersion" included, and are read through
// `string`.
Bundle::InfoDictionary Bundle::builtInfoDictionary() {
    return {
        {"CFBundleShortVersionString", std::string(buildconfig::shortVersion)},
        {"CFBundleVersion", std::string(buildconfig::buildNumber)},
        {"Release Code", std::string(buildconfig::releaseCode)},
        {"Build Environment", std::string(buildconfig::buildEnvironment)},
        {"Build Distribution", std::string(buildconfig::buildDistribution)},
        {"Data Store Version", std::int64_t{buildconfig::dataStoreVersion}},
        {"Application Name", std::string(buildconfig::applicationName)},
        {"Application Bundle identifier", std::string(buildconfig::applicationBundleIdentifier)},
        {"Launcher Bundle identifier", std::string(buildconfig::launcherBundleIdentifier)},
        {"Gateway Host URL", std::string(buildconfig::gatewayHostURL)},
        {"API Host URL", std::string(buildconfig::apiHostURL)},
        {"Package Host URL", std::string(buildconfig::packageHostURL)},
        {"Token Host URL", std::string(buildconfig::tokenHostURL)},
        {"Analytics Collector URL", std::string(buildconfig::analyticsCollectorURL)},
        {"Error Report Collector URL", std::string(buildconfig::errorCollectorURL)},
        {"Cloud Host URL", std::string(buildconfig::cloudHostURL)},
        {"Inventory API URL", std::string(buildconfig::inventoryApiURL)},
        {"Inventory Storage URL", std::string(buildconfig::inventoryStorageURL)},
        {"Product Web Host", std::string(buildconfig::productWebHost)},
        {"Store Web Host", std::string(buildconfig::storeWebHost)},
        {"Store Application Host", std::string(buildconfig::storeApplicationHost)},
        {"Store Purchase Host", std::string(buildconfig::storePurchaseHost)},
        {"Store Identifier", std::string(buildconfig::storeIdentifier)},
        {"Subscriptions Page URL", std::string(buildconfig::subscriptionsPageURL)},
        {"Update Public Key", std::string(buildconfig::updatePublicKey)},
        {"Runtime Support Host", std::string(buildconfig::runtimeSupportHost)},
    };
}

std::shared_ptr<const Bundle> Bundle::main() {
    // Built on the first call, even when an override is set, and initialised once however many
    // threads arrive together. Runtime settings are applied at that moment, so a later change to
    // them does not reach this instance.
    static const std::shared_ptr<const Bundle> built = [] {
        auto resources = defaultResourceDirs();
        return std::make_shared<Bundle>(RuntimeSettings().applyTo(builtInfoDictionary()),
                                        std::move(resources.dirs), resources.owner);
    }();
    std::lock_guard lock(mainMutex);
    // Returning a shared pointer lets a caller go on using its bundle after the override is
    // replaced.
    return mainOverride ? mainOverride : built;
}

// Passing null removes the override, and `main` returns the built instance again.
void Bundle::setMainForTesting(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(mainMutex);
    mainOverride = std::move(bundle);
}

// A missing key and a value of another type both give an empty string, so a caller cannot tell the
// two apart from an empty setting.
std::string Bundle::string(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end())
        return {};
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : std::string();
}

// As with `string`, a missing key or a value that is not an integer gives the neutral result, here
// 0.
std::int64_t Bundle::integer(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end())
        return 0;
    const auto* number = std::get_if<std::int64_t>(&it->second);
    return number ? *number : 0;
}

std::string Bundle::shortVersion() const { return string("CFBundleShortVersionString"); }
std::string Bundle::releaseCode() const { return string("Release Code"); }
std::string Bundle::buildEnvironment() const { return string("Build Environment"); }
std::string Bundle::buildDistribution() const { return string("Build Distribution"); }
std::int64_t Bundle::dataStoreVersion() const { return integer("Data Store Version"); }
std::string Bundle::applicationName() const { return string("Application Name"); }
std::string Bundle::applicationBundleIdentifier() const {
    return string("Application Bundle identifier");
}
std::string Bundle::launcherBundleIdentifier() const {
    return string("Launcher Bundle identifier");
}

std::string Bundle::versionString() const {
    // Version 2.4.1 with release code "r" and build 57 reads "2.4.1-r57".
    return shortVersion() + "-" + releaseCode() + string("CFBundleVersion");
}

fs::path Bundle::applicationSupportURL() const {
    return Paths::dataHome() / applicationBundleIdentifier();
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name,
                                                const std::string& type) const {
    return pathForResource(name, type, {});
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                const std::string& subdirectory) const {
    const std::string file = type.empty() ? name : name + "." + type;
    // The file name must be a single path component: a slash, "." or ".." could lead out of the
    // directory being searched. An empty type adds no dot, so "icon" with type "png" becomes
    // "icon.png" and with no type stays "icon".
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return std::nullopt;
    const fs::path folder(subdirectory);
    // Joining an absolute path would replace the resource directory instead of extending it.
    if (folder.is_absolute())
        return std::nullopt;
    // An empty subdirectory has no parts and passes. A trailing slash, as in "icons/", yields an
    // empty last part and is refused.
    for (const auto& part : folder)
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
    // The error code keeps the file test from throwing; a candidate that cannot be examined counts
    // as not found and the search goes on.
    std::error_code ec;
    for (const auto& dir : resourceDirs_) {
        fs::path candidate = dir / folder / file;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        if (resourceTree_) {
            // The check takes the directory and the path below it separately. A file that fails is
            // reported and skipped, so a later directory can still supply the same resource.
            if (const auto problem = resourceTree_->problem(dir, folder / file)) {
                printLine("Resource not used: " + *problem);
                continue;
            }
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace platform
