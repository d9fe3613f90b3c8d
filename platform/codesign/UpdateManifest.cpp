/*
 * Builds, checks, writes and strictly reads the small JSON text that describes an update package.
 * decode parses the text, fills a manifest, runs problem() on it and compares encoded() with the
 * input, so it accepts only the exact bytes encoded() would write. The signature over those bytes
 * is not checked here.
 */
#include "platform/codesign/UpdateManifest.h"

#include "platform/codesign/PackageVersion.h"
#include "platform/crypto/Crypto.h"
#include "platform/json/Json.h"

#include <algorithm>

namespace platform::codesign {

namespace {

// Plain ASCII ranges, so the answer does not change with the locale as std::isalpha's can.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

} // namespace

UpdateManifest UpdateManifest::of(std::string_view package, std::string channel,
                                  std::string version) {
    // The channel and version are taken as given; problem() tells whether they are valid.
    return {std::move(channel), std::move(version), crypto::sha256Hex(package)};
}

std::optional<std::string> UpdateManifest::problem() const {
    if (channel.empty() || channel.size() > 32 ||
        !std::all_of(channel.begin(), channel.end(), isLetter))
        return "the channel is not a name of letters";
    if (!isPackageVersion(version))
        return "the version is not a dotted version number";
    if (sha256.size() != 64 || !std::all_of(sha256.begin(), sha256.end(), isLowerHex))
        return "the hash is not a SHA-256 in lower-case hexadecimal";
    return std::nullopt;
}

std::string UpdateManifest::encoded() const {
    // Keys in sorted order and no white space: the serialiser's compact form.
    const json::Json object = {{"channel", channel}, {"sha256", sha256}, {"version", version}};
    // The newline belongs to the signed bytes, so changing it would invalidate existing
    // signatures.
    return json::dump(object) + "\n";
}

std::variant<UpdateManifest, std::string> UpdateManifest::decode(std::string_view text) {
    // Checked first, so that an oversized text never reaches the parser.
    if (text.size() > maxSize)
        return std::string("the manifest is larger than ") + std::to_string(maxSize) + " bytes";
    const auto parsed = json::tryParse(text, 2);
    // Exactly three members here, and three different keys found below, leave no room for an
    // unknown member.
    if (!parsed || !parsed->is_object() || parsed->size() != 3)
        return std::string("the manifest is not an object of three members");
    UpdateManifest manifest;
    for (const auto& [key, member] :
         {std::pair{"channel", &manifest.channel}, std::pair{"version", &manifest.version},
          std::pair{"sha256", &manifest.sha256}}) {
        const auto found = parsed->find(key);
        if (found == parsed->end() || !found->is_string())
            return std::string("the manifest has no text \"") + key + "\"";
        *member = found->get<std::string>();
    }
    // Runs before the comparison so that a bad value gets its own message. A valid object that
    // merely lacks the final newline passes here and fails below.
    if (auto problem = manifest.problem())
        return *problem;
    // One spelling only: no white space, escapes, duplicate or reordered members.
    if (manifest.encoded() != text)
        return std::string("the manifest is not in its signed form");
    return manifest;
}

} // namespace platform::codesign
