#pragma once

#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct evp_pkey_st;

namespace platform::codesign {

// An Ed25519 private key that signs executables.
class SigningKey {
public:
    static SigningKey generate();

    // The PEM private key in `file`; nothing when it is missing or not an Ed25519 key.
    static std::optional<SigningKey> load(const std::filesystem::path& file);

    // The key in `file`, created (mode 0600, new folders 0700) when there is none yet. Callers
    // racing to create it all end up with the one that was stored first.
    static std::optional<SigningKey> loadOrCreate(const std::filesystem::path& file,
                                                  std::string& error);

    // Stores the key as a PEM file readable by its owner only; fails when `file` exists.
    bool saveNew(const std::filesystem::path& file) const;

    // The 32-byte public key.
    crypto::Bytes publicKey() const;
    // The 64-byte Ed25519 signature of `message`.
    crypto::Bytes sign(const crypto::Bytes& message) const;

private:
    explicit SigningKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace platform::codesign
