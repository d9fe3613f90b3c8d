#pragma once

#include "helpertool/PeerProcess.h"
#include "helpertool/SignatureCache.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The same-signer test between this helper and the process at the other end of a connection: a
// second condition after the peer's user has been authorised, never the authority itself (any
// program of a user can act as that user's other programs). Each step that fails leaves its
// reason in `error` (the CodesignCheckError message).
//
// Files a peer controls are opened without blocking and measured before they are read: the
// signature file must be a regular file of at most 64 KiB, and it must name the daemon's own
// signers before the executable, at most `maxExecutableSize` bytes, is read and hashed.
namespace CodesignCheck {

// Executables larger than this are refused unread. The packaged application is about 5 MiB
// stripped, about 200 MiB installed with its debugging information, and its sanitizer builds
// about twice that: the cap is five times the largest client installed, and hashing an
// executable of this size takes about a second and a half of one core (SHA-512 at about
// 700 MB/s), which only its own user's next connections wait for.
inline constexpr std::uint64_t maxExecutableSize = std::uint64_t(1) << 30;

// A running process: its /proc folder, opened while the process was known to be alive, so it
// can never name a later process that reuses the pid.
struct SecCode {
    platform::UniqueFd procDir;
};

// The executable file of a process as it runs, opened through its /proc folder.
struct SecStaticCode {
    platform::UniqueFd executable;
    std::filesystem::path path;
};

std::optional<SecStaticCode> secStaticCodeSelf(std::string& error);
// The peer of a connected Unix-domain socket (see PeerProcess).
std::optional<SecStaticCode> secStaticCodeForPeer(const PeerProcess::Connection& connection,
                                                  std::string& error);
// Checks the signature of the file against its own bytes, then returns it. With a cache, a file
// whose identity was checked before is not read again.
std::optional<platform::codesign::CodeSignature>
secCodeInfo(const SecStaticCode& code, std::string& error, SignatureCache* cache = nullptr);
std::optional<std::vector<platform::crypto::Bytes>>
codeSigningCertificates(const SecStaticCode& code, std::string& error,
                        SignatureCache* cache = nullptr);

// The helper's own signer list: its executable does not change while it runs, so the daemon
// reads and checks it once.
std::optional<std::vector<platform::crypto::Bytes>> ownCodeSigningCertificates(std::string& error);

// True when the peer's signer list equals `ownSigners` element by element (never empty) and its
// signature holds; false when it names other signers; nothing (with `error`) when a step fails.
// Verdicts on the peer's executable come from `cache` while the file is unchanged.
std::optional<bool> codeSigningMatches(const PeerProcess::Connection& connection,
                                       const std::vector<platform::crypto::Bytes>& ownSigners,
                                       std::string& error, SignatureCache& cache);

} // namespace CodesignCheck
