/*
 * Computes MD5 and SHA-256 digests, compares secrets and verifies Ed25519 signatures with OpenSSL.
 * The digest functions share one helper that throws when the library fails, while verifyEd25519
 * turns such a failure into false.
 */
#include "platform/crypto/Crypto.h"

#include <array>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform::crypto {

namespace {

std::string digestHex(const EVP_MD* md, std::string_view bytes) {
    // Large enough for the longest digest OpenSSL offers; length tells how much was filled, for
    // example 16 bytes for MD5, which become 32 digits.
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return hex(digest.data(), length);
}

} // namespace

std::string md5Hex(std::string_view bytes) { return digestHex(EVP_md5(), bytes); }
std::string sha256Hex(std::string_view bytes) { return digestHex(EVP_sha256(), bytes); }

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // The sizes must match first, since CRYPTO_memcmp reads a.size() bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool verifyEd25519(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // The null tests come before the calls that use the pointers. Results are compared with 1
    // because EVP_DigestVerify can also return a negative value on error, which would count as
    // true.
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

} // namespace platform::crypto
