#pragma once

#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Checks a downloaded update package before it is handed to the desktop's installer. The
// package comes with its manifest (platform::codesign::UpdateManifest: channel, version and
// SHA-256 of the package) and the manifest's detached Ed25519 signature (64 bytes), which must
// verify with the public key the bundle carries in its Info value "Update Public Key" (the
// 32-byte key in Base64). The manifest must name the application's own channel, a version newer
// than the running one and the package's own hash, so that no package signed for another
// channel or an older release is accepted when offered again.
class UpdatePackageVerifier {
public:
    static constexpr const char* publicKeyInfoKey = "Update Public Key";

    // What the manifest must say besides the package's hash.
    struct Expectation {
        std::string channel;        // exactly this channel
        std::string runningVersion; // a version newer than this
    };

    // The bundle's public key; nothing when the value is missing or not a 32-byte key.
    static std::optional<platform::crypto::Bytes> bundlePublicKey();

    // Why the package does not verify; nothing when it does. All three must be regular files
    // (not links); the package is read whole, the manifest is read up to its size cap and the
    // signature must be exactly 64 bytes.
    static std::optional<std::string>
    problem(const std::filesystem::path& package, const std::filesystem::path& manifest,
            const std::filesystem::path& signature, const Expectation& expected,
            const std::optional<platform::crypto::Bytes>& publicKey = bundlePublicKey());
    // The same for the bytes themselves.
    static std::optional<std::string>
    problem(std::string_view package, std::string_view manifest, std::string_view signature,
            const Expectation& expected, const std::optional<platform::crypto::Bytes>& publicKey);
};
