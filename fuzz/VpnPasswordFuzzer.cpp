// The VPN password that the account server sends encrypted, as sign-in decrypts it with the
// private key of the keys file: the input as the Base64 cipher text, as the raw cipher bytes, and
// as the key's bytes. Every failure is a DecryptionError; a UTF-8 password encrypted with the
// public key decrypts to itself.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "app/core/StringHelpers.h"
#include "platform/crypto/Crypto.h"
#include "platform/text/Utf8.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A throwaway key pair of this process, and a cipher text made with it.
struct KeyPair {
    KeyPair() : key(EVP_RSA_gen(1024), EVP_PKEY_free) {
        if (!key)
            throw std::runtime_error("cannot generate an RSA key");
        unsigned char* der = nullptr;
        const int length = i2d_PrivateKey(key.get(), &der); // PKCS #1 RSAPrivateKey
        privateKeyBase64 =
            platform::crypto::base64Encode(std::string_view(reinterpret_cast<char*>(der), length));
        OPENSSL_free(der);
        cipherBase64 = encrypted("password");
    }

    std::string encrypted(std::string_view plain) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
        std::size_t length = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
        if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
            EVP_PKEY_encrypt(context.get(), nullptr, &length, in, plain.size()) <= 0)
            throw std::runtime_error("cannot encrypt");
        platform::crypto::Bytes out(length);
        if (EVP_PKEY_encrypt(context.get(), out.data(), &length, in, plain.size()) <= 0)
            throw std::runtime_error("cannot encrypt");
        out.resize(length);
        return platform::crypto::base64Encode(out);
    }

    PKey key;
    std::string privateKeyBase64;
    std::string cipherBase64;
};

const KeyPair& keyPair() {
    static const KeyPair pair;
    return pair;
}

std::optional<std::string> decrypted(const std::string& cipher, const std::string& key) {
    try {
        return decryptedWithPrivateKey(cipher, key);
    } catch (const DecryptionError& error) {
        error.localizedDescription();
        return std::nullopt;
    }
}

// The longest message PKCS #1 v1.5 encrypts with a 1024-bit key.
constexpr std::size_t longestPassword = 128 - 11;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keyPair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& pair = keyPair();
    const auto input = fuzzsupport::text(data, size);
    decrypted(std::string(input), pair.privateKeyBase64);
    decrypted(platform::crypto::base64Encode(input), pair.privateKeyBase64);
    decrypted(pair.cipherBase64, platform::crypto::base64Encode(input));
    if (!input.empty() && input.size() <= longestPassword && platform::text::isValidUtf8(input))
        fuzzsupport::require(decrypted(pair.encrypted(input), pair.privateKeyBase64) == input,
                             "an encrypted UTF-8 password decrypts to itself");
    return 0;
}
