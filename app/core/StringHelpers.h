#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Why a VPN password could not be decrypted. Each case's code is its position.
class DecryptionError : public std::exception {
public:
    enum class Case { InvalidKey, UnableToDecrypt, KeyIsNotEncoded, DataIsNotEncoded, EmptyData, MalformedData };

    explicit DecryptionError(Case kind, std::string detail = {});

    Case kind() const { return kind_; }
    std::int64_t code() const { return static_cast<std::int64_t>(kind_); }
    // The platform's text of the underlying failure (InvalidKey and UnableToDecrypt only).
    const std::string& detail() const { return detail_; }
    // The text shown when sign-in fails on this error.
    std::string localizedDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Case kind_;
    std::string detail_;
    std::string description_;
};

// True when the whole text is one absolute web link:
//   scheme "://" [userinfo "@"] host [":" port] path ["?" query] ["#" fragment]
// scheme: a letter, then letters, digits, "+", "-" or "."; host: dot-separated labels of letters
// (any script), digits and inner hyphens with at least one dot, "localhost", a dotted IPv4
// address or a bracketed IPv6 address; port: 1-65535; path, query and fragment: RFC 3986
// characters (plus non-ASCII letters) with well-formed percent escapes. White space or control
// characters anywhere, including at either end, make it invalid; the empty text is invalid.
bool isValidURL(std::string_view text);

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

// The text with the ASCII letters A-Z in lower case; every other byte unchanged.
std::string asciiLowercased(std::string_view text);

// Decrypts the Base64 cipher text of a VPN password with the private key from the keys file
// (RSA, PKCS #1 v1.5 padding). Throws DecryptionError, chosen by the first failing step.
std::string decryptedWithPrivateKey(const std::string& cipherBase64);
// The same with an explicit Base64 key text (DER PKCS #1 RSA private key).
std::string decryptedWithPrivateKey(const std::string& cipherBase64, const std::string& keyBase64);
