#pragma once

#include "platform/crypto/Crypto.h"

#include <string>
#include <variant>

namespace platform::crypto {

// Outcome of an RSA private-key decryption.
struct RsaDecryptError {
    enum class Kind { InvalidKey, DecryptionFailed, NoResult };
    Kind kind;
    std::string description; // the library's text, for logs only
};

// Decrypts `cipher` with a DER-encoded PKCS #1 RSA private key, using PKCS #1 v1.5 encryption
// padding.
std::variant<Bytes, RsaDecryptError> rsaPkcs1Decrypt(const Bytes& privateKeyDer, const Bytes& cipher);

} // namespace platform::crypto
