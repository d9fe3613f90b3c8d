/*
 * Decrypts RSA ciphertext with PKCS #1 v1.5 padding, using a DER private key and OpenSSL. It loads
 * the key, prepares a context, asks for the output size and then decrypts. The error kinds depend
 * partly on whether OpenSSL's per-thread error queue is empty, so the places where that queue is
 * cleared matter.
 */
#include "platform/crypto/Rsa.h"

#include <memory>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace platform::crypto {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// The library's queued error texts, oldest first; clears the queue.
std::string takeErrors() {
    std::string text;
    // ERR_get_error removes the entry it returns and gives 0 once the queue is empty, which ends
    // the loop.
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

} // namespace

std::variant<Bytes, RsaDecryptError> rsaPkcs1Decrypt(const Bytes& privateKeyDer, const Bytes& cipher) {
    // Errors left by earlier calls on this thread would otherwise end up in the text reported
    // here.
    ERR_clear_error();
    const unsigned char* cursor = privateKeyDer.data();
    // d2i_PrivateKey moves the pointer it is given past the data it read, hence the separate
    // cursor.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(privateKeyDer.size())));
    if (!key) {
        std::string text = takeErrors();
        if (text.empty())
            text = "the key data is not an RSA private key";
        return RsaDecryptError{RsaDecryptError::Kind::InvalidKey, text};
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return RsaDecryptError{RsaDecryptError::Kind::DecryptionFailed, takeErrors()};
    }
    // Report a padding failure instead of returning random bytes (newer libraries' default).
    EVP_PKEY_CTX_ctrl_str(ctx.get(), "rsa_pkcs1_implicit_rejection", "0");
    // A library that does not know the option may queue an error for it. Left there, it would turn
    // a later NoResult into DecryptionFailed.
    ERR_clear_error();

    std::size_t length = 0;
    // With a null output this only asks for the buffer size, which is an upper bound and not the
    // length of the plain text.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, cipher.data(), cipher.size()) <= 0) {
        std::string text = takeErrors();
        return RsaDecryptError{text.empty() ? RsaDecryptError::Kind::NoResult
                                            : RsaDecryptError::Kind::DecryptionFailed,
                               text};
    }
    Bytes plain(length);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, cipher.data(), cipher.size()) <= 0) {
        std::string text = takeErrors();
        return RsaDecryptError{text.empty() ? RsaDecryptError::Kind::NoResult
                                            : RsaDecryptError::Kind::DecryptionFailed,
                               text};
    }
    // length now holds the real size. With a 2048-bit key the buffer has 256 bytes, but the
    // padding takes at least 11, so at most 245 remain.
    plain.resize(length);
    return plain;
}

} // namespace platform::crypto
