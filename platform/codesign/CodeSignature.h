#pragma once

#include "platform/codesign/SigningKey.h"
#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codesign {

// The detached signature of an executable, kept beside it as "<executable>.sig": what the
// executable is (its identifier and the version of the package it ships in), the signer list
// (Ed25519 public keys, the signing key first) and the signature over the identifier, the
// version, the executable's SHA-512 digest and the signer list.
struct CodeSignature {
    std::string identifier; // "com.velmora.app.mac.helpertool"
    std::string version;    // the package's (isPackageVersion)
    std::vector<crypto::Bytes> signers;
    crypto::Bytes signature;

    // Nothing when `text` is not a well-formed signature file.
    static std::optional<CodeSignature> parse(std::string_view text);
    std::string text() const;
};

std::filesystem::path signatureFileFor(const std::filesystem::path& executable);

// SHA-512 of the whole file behind `fd`, read from its start; nothing on a read error.
std::optional<crypto::Bytes> fileDigest(int fd);

// Why `identifier` cannot name an executable (1 to 128 letters, digits, '.', '-' and '_');
// nothing when it can.
std::optional<std::string> identifierProblem(std::string_view identifier);

// Signs `executable` with `key` alone as `identifier` of the package of `version` and replaces
// its signature file in one step. Nothing on success, otherwise what went wrong.
std::optional<std::string> signExecutable(const std::filesystem::path& executable,
                                          const SigningKey& key, const std::string& identifier,
                                          const std::string& version);

// Why `signature` does not hold for a file with `digest`; nothing when it does.
std::optional<std::string> signatureProblem(const CodeSignature& signature,
                                            const crypto::Bytes& digest);

// The signature file open at `fd` (shown as `file`): a regular file of at most 64 KiB holding a
// well-formed signature. Nothing, with `problem`, otherwise.
std::optional<CodeSignature> readSignature(int fd, const std::filesystem::path& file,
                                           std::string& problem);

// The signer list of the running program, when its own signature holds for its executable.
// Nothing, with `problem`, otherwise.
std::optional<std::vector<crypto::Bytes>> ownSigners(std::string& problem);

} // namespace platform::codesign
