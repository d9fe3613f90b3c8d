#pragma once

#include "platform/bundle/Bundle.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Run-time overrides of the build's service addresses and of the helper daemon's socket, read
// from environment variables, so a test or scripts/run can point the programs at a service on
// any port and a helper on any socket:
//   VELMORA_SERVICE_URL           every service address at once, in devservice's layout below
//                                 this base (e.g. "http://127.0.0.1:8471")
//   VELMORA_GATEWAY_HOST_URL, VELMORA_API_HOST_URL, VELMORA_PACKAGE_HOST_URL,
//   VELMORA_TOKEN_HOST_URL, VELMORA_ANALYTICS_COLLECTOR_URL, VELMORA_ERROR_COLLECTOR_URL,
//   VELMORA_CLOUD_HOST_URL, VELMORA_INVENTORY_API_URL, VELMORA_INVENTORY_STORAGE_URL,
//   VELMORA_WEB_URL (the web pages' base, Info "Product Web URL"; the build has only a web host)
//                                 one address each (named after its build setting; it wins
//                                 over VELMORA_SERVICE_URL)
//   VELMORA_HELPER_SOCKET         the helper daemon's socket (an absolute path)
//   VELMORA_SIMULATED_DIAL_FAILURE  the error code with which the simulated VPN engine fails its
//                                 first connect (a whole number)
//   VELMORA_SIMULATED_DEDICATED_SESSION  the address (IPv4 or IPv6) with which the simulated
//                                 engine's dedicated-IP connections come up, as when another
//                                 session holds the dedicated one
//   VELMORA_SIMULATED_DROP_AFTER  the seconds (1 to 3600) after which the simulated engine's first
//                                 connection drops
//   VELMORA_SIMULATED_DIAL_DELAY  the seconds (1 to 3600) the simulated engine's first dial takes
//   VELMORA_FEEDBACK_DRAW         the number (1 to 99) that the draw after a disconnect by hand
//                                 gives in place of a random one (1 always asks, 99 never)
//   VELMORA_ACTIVATE_DELAY        the seconds (1 to 3600) a start holds the one-instance name
//                                 before it offers "Activate", as a slow start would
//   VELMORA_END_HOLD              the seconds (1 to 3600) the program's process lives on at its
//                                 end once its bus connection has closed, as a slow exit would;
//                                 read only in a development build (release code "DEV"), for
//                                 the journeys: while it holds, a new start waits (30 s at
//                                 most) and then ends without a window
//   VELMORA_EXTRA_CA_FILE         a PEM file of CA certificates (an absolute path) that the
//                                 program's HTTP client trusts besides the system's, as a test
//                                 front end's throwaway CA; read only in a development build
// An empty variable counts as unset. An address must be one the HTTP client takes, and an https
// one or plain http to this computer (ServiceAddress); a program that uses the addresses checks
// addressProblem() at start and ends when there is one, rather than talking to the build's
// addresses. Any other value
// that does not fit (a relative socket path, ...) is ignored with a printed line.
class RuntimeSettings {
public:
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    // Reads the process environment.
    RuntimeSettings();
    explicit RuntimeSettings(Lookup lookup);

    // One line naming the first address variable whose value may not be used, and why;
    // nothing when every one set may be.
    std::optional<std::string> addressProblem() const;
    // `info` with its service addresses replaced by the overrides that may be used.
    Bundle::InfoDictionary applyTo(Bundle::InfoDictionary info) const;
    // The helper's socket, when overridden.
    std::optional<std::filesystem::path> helperSocketPath() const;
    // The simulated engine's first connect fails with this code, when set.
    std::optional<std::int64_t> simulatedDialFailure() const;
    // The address of the simulated engine's dedicated-IP sessions, when set.
    std::optional<std::string> simulatedDedicatedSession() const;
    // How long the simulated engine's first connection lasts before it drops, when set.
    std::optional<std::chrono::seconds> simulatedDropAfter() const;
    // How long the simulated engine's first dial takes, when set.
    std::optional<std::chrono::seconds> simulatedDialDelay() const;
    // The draw after a disconnect by hand, when fixed.
    std::optional<int> feedbackDraw() const;
    // How long a start holds the one-instance name before it offers "Activate", when set.
    std::optional<std::chrono::seconds> activateDelay() const;
    // How long the process lives on at its end once its bus connection has closed, when set in
    // a build of the release code "DEV" (the build's own, by default); in another, ignored with
    // a printed line.
    std::optional<std::chrono::seconds> endHold() const;
    std::optional<std::chrono::seconds> endHold(std::string_view releaseCode) const;
    // Further CA certificates to trust, when set in a build of the release code "DEV"; in
    // another, ignored with a printed line.
    std::optional<std::filesystem::path> extraCaFile() const;
    std::optional<std::filesystem::path> extraCaFile(std::string_view releaseCode) const;

private:
    std::optional<std::string> value(const std::string& name) const;
    // The address variable's value when it may be used.
    std::optional<std::string> address(const char* variable) const;
    std::optional<std::int64_t> wholeNumber(const std::string& name) const;
    // The same, ignored (with a printed line) outside `lowest` to `highest`.
    std::optional<std::int64_t> wholeNumberBetween(const std::string& name, std::int64_t lowest,
                                                   std::int64_t highest) const;
    // A whole number of seconds from 1 to 3600, as wholeNumberBetween.
    std::optional<std::chrono::seconds> seconds(const std::string& name) const;
    // Whether the variable may be read in a build of `releaseCode`: only in a development one
    // (another ignores it with a printed line when it is set).
    bool readInDevelopmentOnly(const std::string& name, std::string_view releaseCode) const;
    // An absolute path, ignored with a printed line otherwise.
    std::optional<std::filesystem::path> absolutePath(const std::string& name) const;

    Lookup lookup_;
};

} // namespace platform
