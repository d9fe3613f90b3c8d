#pragma once

#include "platform/posix/TrustedTree.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace platform {

// The application's bundle: its information dictionary (build facts generated at build time)
// and its read-only resources. Every accessor reads the dictionary anew; nothing is cached.
class Bundle {
public:
    using InfoValue = std::variant<std::string, std::int64_t>;
    using InfoDictionary = std::map<std::string, InfoValue>;

    // With `resourceOwner`, a resource is used only when nobody but root and that user can
    // change it or a folder on the way down to it from its resource folder
    // (platform::TrustedTree); the main bundle's owner is the program's.
    Bundle(InfoDictionary info, std::vector<std::filesystem::path> resourceDirs,
           std::optional<uid_t> resourceOwner = std::nullopt);

    // The running program's bundle: the built dictionary with the run-time overrides of its
    // service addresses (RuntimeSettings) applied.
    static std::shared_ptr<const Bundle> main();
    // Tests replace the main bundle with one of their own; nullptr restores the built one.
    static void setMainForTesting(std::shared_ptr<const Bundle> bundle);
    // The dictionary this build was configured with.
    static InfoDictionary builtInfoDictionary();

    // Text under a key; empty when the key is missing or holds a number.
    std::string string(const std::string& key) const;
    // Integer under a key; 0 when it is missing or holds text.
    std::int64_t integer(const std::string& key) const;

    std::string shortVersion() const;
    std::string releaseCode() const;
    std::string buildEnvironment() const;
    std::string buildDistribution() const;
    std::int64_t dataStoreVersion() const;
    std::string applicationName() const;
    std::string applicationBundleIdentifier() const;
    std::string launcherBundleIdentifier() const;

    // Short version, "-", then the release code immediately followed by the build number.
    std::string versionString() const;

    // The folder where the application keeps its own files: the user's data home followed by
    // the application bundle identifier. It is not created here.
    std::filesystem::path applicationSupportURL() const;

    // The resource "<name>.<type>" (or "<name>" when type is empty) from the first resource
    // folder holding it. The main bundle's folders lie beside the program (ProgramLayout): the
    // installation's share/velmora, or the build tree's resources and then the source tree's;
    // a folder that cannot be trusted is left out, saying so in one line.
    std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                         const std::string& type = {}) const;
    // The same in a subfolder of the resource folders ("images/flags"); nothing when the
    // subfolder is absolute or has an empty, "." or ".." component.
    std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                         const std::string& type,
                                                         const std::string& subdirectory) const;

    const std::vector<std::filesystem::path>& resourceDirs() const { return resourceDirs_; }

private:
    InfoDictionary info_;
    std::vector<std::filesystem::path> resourceDirs_;
    std::optional<TrustedTree> resourceTree_;
};

} // namespace platform
