#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;

// MD5 (RFC 1321) of the bytes, as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Lower-case hexadecimal of arbitrary bytes.
std::string hex(const std::uint8_t* data, std::size_t size);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Bytes& bytes);

// Strict Base64: the standard alphabet, correct padding to a multiple of four characters and
// nothing else (no white space, no line breaks). Anything else gives nothing.
std::optional<Bytes> base64DecodeStrict(std::string_view text);

// Compares two secrets in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Fills `size` bytes from the operating system's secure generator.
Bytes randomBytes(std::size_t size);

// A uniformly distributed integer in [low, high] from the secure generator, without modulo
// bias. Requires low <= high.
std::int64_t randomInteger(std::int64_t low, std::int64_t high);

// A random (version 4) UUID in upper-case canonical form.
std::string randomUuid();

// True when `signature` is the 64-byte Ed25519 signature of `message` by the 32-byte
// `publicKey`; false for anything else, keys and signatures of another size included.
bool verifyEd25519(const Bytes& publicKey, std::string_view message, const Bytes& signature);

} // namespace platform::crypto
