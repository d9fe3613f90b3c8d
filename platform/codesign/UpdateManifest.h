#pragma once

#include "platform/codesign/PackageVersion.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::codesign {

// What an update package's publisher states about it, signed so that a package cannot be offered
// to another channel or passed off as another version: the build channel it was made for, its
// version and the SHA-256 of its bytes. The signed text is compact JSON with exactly these three
// members in this order, as `encoded()` writes it:
//   {"channel":"Production","sha256":"<64 lower-case hex digits>","version":"4.2.0"}
// It is published beside the package with ".manifest" appended, and its detached Ed25519
// signature (64 bytes over the manifest's bytes) with ".manifest.sig".
struct UpdateManifest {
    static constexpr std::size_t maxSize = 1024;
    static constexpr std::size_t maxVersionLength = maxPackageVersionLength;

    std::string channel; // letters only, 1 to 32 of them
    std::string version; // a package version (isPackageVersion)
    std::string sha256;  // 64 lower-case hexadecimal digits

    // The manifest of these package bytes.
    static UpdateManifest of(std::string_view package, std::string channel, std::string version);

    // The manifest in `text`, or why it is refused. Strict: at most maxSize bytes, the exact
    // form `encoded()` writes, final newline included, and valid
    // members.
    static std::variant<UpdateManifest, std::string> decode(std::string_view text);

    // Why the members are not valid; nothing when they are.
    std::optional<std::string> problem() const;
    // The signed text (with a final newline).
    std::string encoded() const;

    friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

} // namespace platform::codesign
