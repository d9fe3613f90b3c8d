#pragma once

#include "platform/codesign/SigningKey.h"
#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codesign {

// The detached signature of an executable, kept beside it as "<executable>.sig": the signer
// list (Ed25519 public keys, the signing key first) and the signature over the executable's
// SHA-512 digest followed by the signer list.
struct CodeSignature {
    std::vector<crypto::Bytes> signers;
    crypto::Bytes signature;

    // Nothing when `text` is not a well-formed signature file.
    static std::optional<CodeSignature> parse(std::string_view text);
    std::string text() const;
};

std::filesystem::path signatureFileFor(const std::filesystem::path& executable);

// SHA-512 of the whole file behind `fd`, read from its start; nothing on a read error.
std::optional<crypto::Bytes> fileDigest(int fd);

// Signs `executable` with `key` alone and replaces its signature file in one step. Nothing on
// success, otherwise what went wrong.
std::optional<std::string> signExecutable(const std::filesystem::path& executable,
                                          const SigningKey& key);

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
