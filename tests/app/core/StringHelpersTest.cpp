/*
 * Checks link validation, the MD5 digest of a text, and the decryption of Base64 cipher text with
 * an RSA private key. The first two compare fixed inputs with fixed answers. The decryption tests
 * generate real keys with OpenSSL, encrypt with the public half and pass the result to
 * decryptedWithPrivateKey, with the private key given as an argument or read from the keys file.
 * Each failure is recognised by the kind of DecryptionError thrown.
 */
#include "app/core/StringHelpers.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/crypto/Crypto.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

using platform::crypto::base64Encode;
using platform::crypto::Bytes;

TEST(IsValidURL, WholeTextMustBeOneLink) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Some refusals are easy to miss: "example" alone is no host although "localhost" is, the
    // ports 0 and 70000 lie outside 1 to 65535, a colon needs a port after it, and %zz is no
    // escape although %20 is. Blanks at either end are refused, not trimmed.
    const Case cases[] = {
        {"https://velmora.example/support/article?id=12&lang=en#top", true},
        {"http://example.com", true},
        {"https://sub.domain.example.co.uk/path/", true},
        {"https://example.com:8443/a%20b", true},
        {"https://127.0.0.1/status", true},
        {"http://localhost:8080/x", true},
        {"https://[2001:db8::1]:443/", true},
        {"https://user:pw@example.com/", true},
        {"https://b\xC3\xBC\x63her.example/\xC3\xA9t\xC3\xA9", true},
        {"", false},
        {" https://example.com", false},
        {"https://example.com ", false},
        {"https://example.com and more words", false},
        {"see https://example.com", false},
        {"example.com", false},
        {"https://", false},
        {"https://example", false},
        {"https://-bad.example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com:0/", false},
        {"https://example.com:70000/", false},
        {"https://example.com:/", false},
        {"https://999.1.1.1/", false},
        {"https://example.com/%zz", false},
        {"https://example.com/a\nb", false},
        {"https://example.com/<script>", false},
        {"1https://example.com", false},
        {"://example.com", false},
    };
    // The quotes in the message make a leading or trailing blank visible when a row fails.
    for (const auto& c : cases)
        EXPECT_EQ(isValidURL(c.text), c.valid) << '"' << c.text << '"';
}

TEST(Md5Hex, DigestsUtf8Bytes) {
    // An empty text has a digest like any other; it does not give an empty result.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
}

namespace {

// Holds one key in two forms: Base64 text for the code under test and the OpenSSL object for
// encrypt(). The unique_ptr makes it movable but not copyable.
struct KeyPair {
    std::string privateKeyBase64;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

KeyPair makeKeyPair() {
    KeyPair pair;
    pair.key.reset(EVP_RSA_gen(2048));
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself and returns its length, so it must be
    // released with OPENSSL_free once the Base64 copy is made.
    const int length = i2d_PrivateKey(pair.key.get(), &der); // PKCS #1 RSAPrivateKey
    pair.privateKeyBase64 = base64Encode(std::string_view(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
    return pair;
}

// PKCS #1 v1.5 padding takes at least 11 bytes, so a 2048-bit key encrypts at most 256 - 11 = 245
// bytes of text. The padding is random: the same text gives different cipher text each time, so
// tests compare only what is decrypted.
std::string encrypt(EVP_PKEY* key, const std::string& plain) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY_encrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    // The first call has no output buffer and only reports the size needed; the second writes the
    // bytes and sets the length actually used.
    std::size_t length = 0;
    EVP_PKEY_encrypt(ctx.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    Bytes out(length);
    EVP_PKEY_encrypt(ctx.get(), out.data(), &length,
                     reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    out.resize(length);
    return base64Encode(out);
}

class Decryption : public testing::Test {
protected:
    // RSA key generation is slow, so both pairs are made once for the suite. Tests share them and
    // must not change them.
    static void SetUpTestSuite() {
        pair = new KeyPair(makeKeyPair());
        other = new KeyPair(makeKeyPair());
    }
    static void TearDownTestSuite() {
        delete pair;
        delete other;
    }
    // A call that throws nothing fails the test too, but without ending it, so the remaining
    // expectations still run.
    static void expectError(DecryptionError::Case expected, const std::string& cipher,
                            const std::string& key) {
        try {
            decryptedWithPrivateKey(cipher, key);
            ADD_FAILURE() << "no error thrown";
        } catch (const DecryptionError& e) {
            EXPECT_EQ(e.kind(), expected) << e.detail();
        }
    }
    static inline KeyPair* pair = nullptr;
    static inline KeyPair* other = nullptr;
};

} // namespace

TEST_F(Decryption, DecryptsAPasswordEncryptedWithTheMatchingPublicKey) {
    // The two-byte letter shows that the text comes back as the same UTF-8 bytes.
    const std::string password = "p\xC3\xA4ssw0rd!";
    EXPECT_EQ(decryptedWithPrivateKey(encrypt(pair->key.get(), password), pair->privateKeyBase64),
              password);
}

TEST_F(Decryption, EveryFailingStepHasItsOwnCase) {
    const std::string good = encrypt(pair->key.get(), "secret");
    expectError(DecryptionError::Case::DataIsNotEncoded, "abc!", pair->privateKeyBase64);
    // Even a trailing line end is refused, so cipher text must be trimmed before it is passed in.
    expectError(DecryptionError::Case::DataIsNotEncoded, good + "\n", pair->privateKeyBase64);
    expectError(DecryptionError::Case::KeyIsNotEncoded, good, "not*base64");
    // An empty key text is valid Base64 of no bytes: it fails as a key, not as an encoding.
    expectError(DecryptionError::Case::InvalidKey, good, "");
    // Valid Base64, but the 64 bytes inside are not a key structure.
    expectError(DecryptionError::Case::InvalidKey, good, base64Encode(std::string(64, 'x')));
    expectError(DecryptionError::Case::UnableToDecrypt, good, other->privateKeyBase64);
    // Five bytes after decoding, where a 2048-bit key works on blocks of 256.
    expectError(DecryptionError::Case::UnableToDecrypt, base64Encode(std::string("short")),
                pair->privateKeyBase64);
    // Decryption itself succeeds here; the two bytes it yields are not valid UTF-8, so the last
    // step fails.
    expectError(DecryptionError::Case::MalformedData, encrypt(pair->key.get(), "\xFF\xFE"),
                pair->privateKeyBase64);
}

TEST_F(Decryption, CodesFollowCaseOrderAndDescriptionsNameTheCode) {
    // The codes come from the position of each case and appear in the description, so reordering
    // or inserting cases changes what is reported.
    EXPECT_EQ(DecryptionError(DecryptionError::Case::InvalidKey).code(), 0);
    EXPECT_EQ(DecryptionError(DecryptionError::Case::MalformedData).code(), 5);
    EXPECT_EQ(DecryptionError(DecryptionError::Case::DataIsNotEncoded).localizedDescription(),
              "The operation couldn\u2019t be completed. (Velmora.DecryptionError error 3.)");
}

TEST_F(Decryption, ReadsThePrivateKeyFromTheKeysFileAndChecksTheCipherTextFirst) {
    testsupport::TempDir dir;
    const auto file = dir / "keys.json";
    // Base64 has no character that JSON must escape, so the key can be pasted in as it is.
    std::ofstream(file) << R"({"passwordKeyMac":")" << pair->privateKeyBase64 << R"("})";
    ::chmod(file.c_str(), 0600);
    VelmoraKeys::setKeysFile(file);
    EXPECT_EQ(decryptedWithPrivateKey(encrypt(pair->key.get(), "from keys file")), "from keys file");
    VelmoraKeys::setKeysFile(dir / "missing.json");
    // "unused" is no usable key either, so this error shows that the cipher text is checked before
    // the key. The call below shows the same when the keys file does not exist.
    expectError(DecryptionError::Case::DataIsNotEncoded, "%%%", "unused");
    try {
        decryptedWithPrivateKey("%%%");
        FAIL();
    } catch (const DecryptionError& e) {
        EXPECT_EQ(e.kind(), DecryptionError::Case::DataIsNotEncoded);
    }
}
