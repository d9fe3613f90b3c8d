#pragma once

#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Checks a downloaded update package before it is handed to the desktop's installer: its
// detached signature (the 64 bytes of an Ed25519 signature over the whole package, published
// beside it with ".sig" appended) must verify with the public key the bundle carries in its Info
// value "Update Public Key" (the 32-byte key in Base64).
class UpdatePackageVerifier {
public:
    static constexpr const char* publicKeyInfoKey = "Update Public Key";

    // The bundle's public key; nothing when the value is missing or not a 32-byte key.
    static std::optional<platform::crypto::Bytes> bundlePublicKey();

    // Why the package does not verify; nothing when it does. Both files must be regular files
    // (not links); the package is read whole, the signature must be exactly 64 bytes.
    static std::optional<std::string>
    problem(const std::filesystem::path& package, const std::filesystem::path& signature,
            const std::optional<platform::crypto::Bytes>& publicKey = bundlePublicKey());
    // The same for the bytes themselves.
    static std::optional<std::string>
    problem(std::string_view package, std::string_view signature,
            const std::optional<platform::crypto::Bytes>& publicKey);
};
