#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The secret texts of this build: API client credentials, salts, the error-reporting source
// name, analytics tokens, the VPN password's private key and the SDK secret key. They are read
// at run time from a keys file (JSON object of accessor name to text, mode 0600) in the
// application's config folder; nothing secret is compiled in. A missing file or value reads as
// the empty text and is reported once, by name only. A file of another user's, or one in a
// folder of another user's (as a run with sudo -E leaves them), is not read.
class VelmoraKeys {
public:
    VelmoraKeys();

    std::string aWSClientIDMac() const { return value("aWSClientIDMac"); }
    std::string aWSSecretMac() const { return value("aWSSecretMac"); }
    std::string loginHeaderSaltMac() const { return value("loginHeaderSaltMac"); }
    std::string aPISalt() const { return value("aPISalt"); }
    std::string errorReportingDSNMac() const { return value("errorReportingDSNMac"); }
    std::string analyticsTokenDev() const { return value("analyticsTokenDev"); }
    std::string analyticsTokenQA() const { return value("analyticsTokenQA"); }
    std::string analyticsTokenBeta() const { return value("analyticsTokenBeta"); }
    std::string analyticsTokenProduction() const { return value("analyticsTokenProduction"); }
    std::string analyticsTokenAlpha() const { return value("analyticsTokenAlpha"); }
    std::string passwordKeyMac() const { return value("passwordKeyMac"); }
    std::string zephSecretKeyMac() const { return value("zephSecretKeyMac"); }

    // The keys file: <config home>/<application bundle identifier>/VelmoraKeys.json unless a
    // program or test chose another.
    static std::filesystem::path keysFile();
    static void setKeysFile(std::filesystem::path file);

    // Why the keys file cannot be read (missing, another user's, readable by others, not a JSON
    // object); nothing when it can.
    static std::optional<std::string> problem();

    // Every accessor name, in declaration order.
    static const std::vector<std::string>& accessorNames();

private:
    std::string value(const std::string& name) const;
    std::map<std::string, std::string> values_;
};
