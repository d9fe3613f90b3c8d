/*
 * Looks settings up by name and turns their text into checked values. Lookups go through value(),
 * which makes an empty text count as unset; the typed readers build on it and print a line when
 * they drop a value that does not fit. Addresses go another way: applyTo() passes over an unusable
 * one silently, and addressProblem() is what reports it, so a program has to ask for that first.
 * Nothing is cached, so asking twice reads twice and may print twice.
 */
#include "platform/bundle/RuntimeSettings.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/bundle/ServiceAddress.h"
#include "platform/log/Log.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

struct Address {
    const char* infoKey;
    const char* variable;
    const char* servicePath; // below VELMORA_SERVICE_URL
};

// The order matters to addressProblem(), which reports the first bad variable. A servicePath is
// empty or starts with '/', because it is joined to a base whose trailing slashes are gone.
constexpr Address addresses[] = {
    {"Gateway Host URL", "VELMORA_GATEWAY_HOST_URL", "/gateway"},
    {"API Host URL", "VELMORA_API_HOST_URL", "/account"},
    {"Package Host URL", "VELMORA_PACKAGE_HOST_URL", "/assets"},
    {"Token Host URL", "VELMORA_TOKEN_HOST_URL", ""},
    {"Analytics Collector URL", "VELMORA_ANALYTICS_COLLECTOR_URL", "/collect/events"},
    {"Error Report Collector URL", "VELMORA_ERROR_COLLECTOR_URL", "/collect/errors"},
    {"Cloud Host URL", "VELMORA_CLOUD_HOST_URL", "/cloud"},
    {"Inventory API URL", "VELMORA_INVENTORY_API_URL", "/api/"},
    {"Inventory Storage URL", "VELMORA_INVENTORY_STORAGE_URL", "/bpc"},
    // The web pages (FAQ, live chat, release notes, add-on details) at the service's root.
    {"Product Web URL", "VELMORA_WEB_URL", ""},
};

std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

RuntimeSettings::RuntimeSettings()
    : RuntimeSettings([](const std::string& name) -> std::optional<std::string> {
          // getenv gives null for an unset variable, which must not reach std::string. The text is
          // copied because a later change of the environment may invalidate the pointer.
          const char* text = std::getenv(name.c_str());
          return text ? std::optional<std::string>(text) : std::nullopt;
      }) {}

RuntimeSettings::RuntimeSettings(Lookup lookup) : lookup_(std::move(lookup)) {}

std::optional<std::string> RuntimeSettings::value(const std::string& name) const {
    // Calling an empty std::function throws, so a missing lookup is treated as one that finds
    // nothing.
    auto text = lookup_ ? lookup_(name) : std::nullopt;
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// An unusable address looks unset here, without a printed line.
std::optional<std::string> RuntimeSettings::address(const char* variable) const {
    auto text = value(variable);
    if (text && ServiceAddress::problem(*text))
        return std::nullopt;
    return text;
}

std::optional<std::string> RuntimeSettings::addressProblem() const {
    // The common base is checked first, then the single addresses in table order.
    std::vector<const char*> variables{"VELMORA_SERVICE_URL"};
    for (const auto& address : addresses)
        variables.push_back(address.variable);
    for (const char* variable : variables) {
        const auto text = value(variable);
        if (const auto why = text ? ServiceAddress::problem(*text) : std::nullopt)
            return std::string("velmora: ") + variable + " cannot be used: " + *why;
    }
    return std::nullopt;
}

Bundle::InfoDictionary RuntimeSettings::applyTo(Bundle::InfoDictionary info) const {
    const auto service = address("VELMORA_SERVICE_URL");
    for (const auto& entry : addresses) {
        if (auto own = address(entry.variable))
            info[entry.infoKey] = *own;
        else if (service)
            info[entry.infoKey] = withoutTrailingSlashes(*service) + entry.servicePath;
    }
    return info;
}

std::optional<std::filesystem::path> RuntimeSettings::absolutePath(const std::string& name) const {
    auto text = value(name);
    if (!text)
        return std::nullopt;
    std::filesystem::path path(*text);
    // System calls read a path up to its first NUL, so one with a NUL inside would name another
    // file than the text does. The environment cannot hold such a value, but another Lookup can
    // return one.
    if (!path.is_absolute() || text->find('\0') != std::string::npos) {
        printLine("velmora: ignoring " + name + ": not an absolute path");
        return std::nullopt;
    }
    return path;
}

std::optional<std::filesystem::path> RuntimeSettings::helperSocketPath() const {
    return absolutePath("VELMORA_HELPER_SOCKET");
}

std::optional<std::int64_t> RuntimeSettings::wholeNumber(const std::string& name) const {
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    std::int64_t number = 0;
    const auto* end = text->data() + text->size();
    // from_chars skips no blanks and takes no leading '+', and `at` must reach the end: "-5" is
    // read, while " 5", "+5" and "5s" are refused. A number too large for 64 bits comes back as an
    // error and is refused too.
    const auto [at, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc() || at != end) {
        printLine("velmora: ignoring " + name + ": not a whole number");
        return std::nullopt;
    }
    return number;
}

std::optional<std::int64_t> RuntimeSettings::simulatedDialFailure() const {
    return wholeNumber("VELMORA_SIMULATED_DIAL_FAILURE");
}

std::optional<std::string> RuntimeSettings::simulatedDedicatedSession() const {
    const auto text = value("VELMORA_SIMULATED_DEDICATED_SESSION");
    // Sixteen bytes hold an IPv6 address, the larger of the two kinds. Only whether inet_pton
    // accepts the text matters; the bytes are dropped and the text is returned as it was set.
    unsigned char address[16];
    if (text && ::inet_pton(AF_INET, text->c_str(), address) != 1 &&
        ::inet_pton(AF_INET6, text->c_str(), address) != 1) {
        printLine("velmora: ignoring VELMORA_SIMULATED_DEDICATED_SESSION: not an IP address");
        return std::nullopt;
    }
    return text;
}

std::optional<std::int64_t> RuntimeSettings::wholeNumberBetween(const std::string& name,
                                                                std::int64_t lowest,
                                                                std::int64_t highest) const {
    const auto number = wholeNumber(name);
    // Both bounds are allowed. Text that is no number has already been reported by wholeNumber()
    // and arrives here as nothing, so one value prints at most one line.
    if (number && (*number < lowest || *number > highest)) {
        printLine("velmora: ignoring " + name + ": not between " + std::to_string(lowest) +
                  " and " + std::to_string(highest));
        return std::nullopt;
    }
    return number;
}

std::optional<std::chrono::seconds> RuntimeSettings::seconds(const std::string& name) const {
    // "1" and "3600" pass; "0" and "3601" are ignored with a printed line.
    const auto number = wholeNumberBetween(name, 1, 3600);
    return number ? std::optional(std::chrono::seconds(*number)) : std::nullopt;
}

std::optional<std::chrono::seconds> RuntimeSettings::simulatedDropAfter() const {
    return seconds("VELMORA_SIMULATED_DROP_AFTER");
}

std::optional<std::chrono::seconds> RuntimeSettings::simulatedDialDelay() const {
    return seconds("VELMORA_SIMULATED_DIAL_DELAY");
}

std::optional<int> RuntimeSettings::feedbackDraw() const {
    const auto number = wholeNumberBetween("VELMORA_FEEDBACK_DRAW", 1, 99);
    // The range check makes the narrowing to int lossless.
    return number ? std::optional(static_cast<int>(*number)) : std::nullopt;
}

std::optional<std::chrono::seconds> RuntimeSettings::activateDelay() const {
    return seconds("VELMORA_ACTIVATE_DELAY");
}

std::optional<std::chrono::seconds> RuntimeSettings::endHold() const {
    // Uses the build's own release code, so both overloads follow one rule.
    return endHold(buildconfig::releaseCode);
}

bool RuntimeSettings::readInDevelopmentOnly(const std::string& name,
                                            std::string_view releaseCode) const {
    // The match is exact: "dev" is not a development build. Elsewhere the line is printed only
    // when the variable is set, so an ordinary start stays quiet.
    if (releaseCode == "DEV")
        return true;
    if (value(name))
        printLine("velmora: ignoring " + name + ": read only in development builds");
    return false;
}

std::optional<std::chrono::seconds> RuntimeSettings::endHold(std::string_view releaseCode) const {
    // It keeps the process, and the locks a start waits for, long after the program has ended:
    // a test's tool, not to be met in a release.
    if (!readInDevelopmentOnly("VELMORA_END_HOLD", releaseCode))
        return std::nullopt;
    return seconds("VELMORA_END_HOLD");
}

std::optional<std::filesystem::path> RuntimeSettings::extraCaFile() const {
    return extraCaFile(buildconfig::releaseCode);
}

std::optional<std::filesystem::path>
RuntimeSettings::extraCaFile(std::string_view releaseCode) const {
    // A release trusts the system's authorities alone: whoever sets the variable could read and
    // change its traffic.
    if (!readInDevelopmentOnly("VELMORA_EXTRA_CA_FILE", releaseCode))
        return std::nullopt;
    // Parsed only after the release code has passed, so another build prints one line about the
    // variable even when its path is also relative.
    return absolutePath("VELMORA_EXTRA_CA_FILE");
}

} // namespace platform
