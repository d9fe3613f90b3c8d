#include "helpertool/CodesignCheck.h"

#include "helpertool/HelperLog.h"
#include "platform/log/LogText.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::UniqueFd;
using platform::codesign::CodeSignature;

namespace CodesignCheck {

namespace {

// Runs one step of the check; a failing step leaves its reason in `error`.
bool executeSecFunction(const std::function<std::optional<std::string>()>& call,
                        std::string& error) {
    HelperLog::trace("@CODESIGN executeSecFunction");
    if (auto problem = call()) {
        error = std::move(*problem);
        return false;
    }
    return true;
}

std::optional<SecStaticCode> staticCodeOf(const SecCode& code, std::string& error) {
    SecStaticCode staticCode;
    const bool ok = executeSecFunction(
        [&]() -> std::optional<std::string> {
            staticCode.executable.reset(::openat(code.procDir.get(), "exe", O_RDONLY | O_CLOEXEC));
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(code.procDir.get(), "exe", target, sizeof target - 1);
            if (!staticCode.executable || n <= 0)
                return "SecStaticCode returned empty from SecCodeCopyStaticCode";
            staticCode.path = std::string(target, std::size_t(n));
            if (staticCode.path.native().ends_with(" (deleted)"))
                return "SecStaticCode returned empty from SecCodeCopyStaticCode";
            return std::nullopt;
        },
        error);
    if (!ok)
        return std::nullopt;
    return staticCode;
}

// The process that `openCode` opens, then its executable.
std::optional<SecStaticCode>
staticCodeOfProcess(const std::function<std::optional<std::string>(SecCode&)>& openCode,
                    std::string& error) {
    SecCode code;
    if (!executeSecFunction([&] { return openCode(code); }, error))
        return std::nullopt;
    return staticCodeOf(code, error);
}

// A path as the trace and the reasons quote it: the client chose it.
std::string shown(const fs::path& path) {
    return platform::excerpt(path.native());
}

// A signature file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxSignatureFileSize = 64 * 1024;

timespec now() {
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// The signature file beside an executable, opened without following a link and without waiting
// for a writer (a named pipe would otherwise hold the daemon), and only when it is a regular file
// small enough to be one. Nothing, with `problem`, otherwise.
UniqueFd openSignatureFile(const fs::path& file, std::string& problem) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat status {};
    if (!fd) {
        problem = errno == ENOENT || errno == ENOTDIR ? "no signature at " + shown(file)
                  : errno == ELOOP ? "the signature at " + shown(file) + " is not a regular file"
                                   : "cannot read " + shown(file) + ": " + std::strerror(errno);
    } else if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "the signature at " + shown(file) + " is not a regular file";
    } else if (std::uint64_t(status.st_size) > maxSignatureFileSize) {
        problem = "malformed signature at " + shown(file);
    } else {
        return fd;
    }
    return {};
}

// The full check, cheapest steps first: the signature file's text, its signers against
// `expectedSigners` (when given), the executable's size, and only then its digest against the
// signature.
SignatureCache::Verdict
checkSignature(const SecStaticCode& code, std::uint64_t executableSize, int signatureFd,
               const fs::path& file, const std::vector<platform::crypto::Bytes>* expectedSigners) {
    SignatureCache::Verdict verdict;
    auto signature = platform::codesign::readSignature(signatureFd, shown(file), verdict.problem);
    if (!signature)
        return verdict;
    if (expectedSigners && signature->signers != *expectedSigners) {
        verdict.otherSigners = true;
        return verdict;
    }
    if (executableSize > maxExecutableSize) {
        verdict.problem = "the executable is larger than " +
                          std::to_string(maxExecutableSize >> 20) + " MiB: " + shown(code.path);
        return verdict;
    }
    const auto digest = platform::codesign::fileDigest(code.executable.get());
    if (!digest) {
        verdict.problem = "cannot read " + shown(code.path);
        return verdict;
    }
    if (auto problem = platform::codesign::signatureProblem(*signature, *digest)) {
        verdict.problem = *problem + ": " + shown(code.path);
        return verdict;
    }
    verdict.signature = std::move(signature);
    return verdict;
}

// The verdict on an executable, from `cache` when its files are unchanged since they were
// checked. Nothing, with `problem`, when the files cannot be looked at.
std::optional<SignatureCache::Verdict>
verdictFor(const SecStaticCode& code, SignatureCache* cache,
           const std::vector<platform::crypto::Bytes>* expectedSigners, std::string& problem) {
    const timespec started = now();
    const fs::path file = platform::codesign::signatureFileFor(code.path);
    const UniqueFd signatureFd = openSignatureFile(file, problem);
    if (!signatureFd)
        return std::nullopt;
    const auto executable = FileIdentity::of(code.executable.get());
    const auto signature = FileIdentity::of(signatureFd.get());
    if (!executable || !signature) {
        problem = "cannot read " + shown(code.path);
        return std::nullopt;
    }
    SignatureCache::Key key{code.path.string(), *executable, *signature};
    if (cache) {
        if (auto known = cache->find(key))
            return known;
    }
    auto verdict = checkSignature(code, std::uint64_t(executable->size), signatureFd.get(), file,
                                  expectedSigners);
    // Kept only when the executable did not change while it was read and neither file changed
    // too recently to be told from a later rewrite.
    if (cache && FileIdentity::of(code.executable.get()) == executable &&
        SignatureCache::settled(key, started))
        cache->store(std::move(key), verdict);
    return verdict;
}

// The steps of secCodeInfo, with the signers the caller expects: a verdict that holds or names
// other signers, or nothing with `error`.
std::optional<SignatureCache::Verdict>
checkedVerdict(const SecStaticCode& code, std::string& error, SignatureCache* cache,
               const std::vector<platform::crypto::Bytes>* expectedSigners) {
    HelperLog::trace("@CODESIGN secCodeInfo(forStaticCode ");
    HelperLog::trace("@CODESIGN isValid secStaticCode");
    std::optional<SignatureCache::Verdict> verdict;
    const bool ok = executeSecFunction(
        [&]() -> std::optional<std::string> {
            std::string problem;
            verdict = verdictFor(code, cache, expectedSigners, problem);
            if (!verdict)
                return problem;
            if (verdict->signature || verdict->otherSigners)
                return std::nullopt;
            return std::move(verdict->problem);
        },
        error);
    if (!ok)
        return std::nullopt;
    return verdict;
}

} // namespace

std::optional<SecStaticCode> secStaticCodeSelf(std::string& error) {
    HelperLog::trace("@CODESIGN secStaticCodeSelf");
    return staticCodeOfProcess(
        [](SecCode& code) -> std::optional<std::string> {
            code.procDir.reset(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!code.procDir)
                return "SecCode returned empty from SecCodeCopySelf";
            return std::nullopt;
        },
        error);
}

std::optional<SecStaticCode> secStaticCodeForPeer(const PeerProcess::Connection& connection,
                                                  std::string& error) {
    HelperLog::trace("@CODESIGN secStaticCode forPID");
    return staticCodeOfProcess(
        [&connection](SecCode& code) -> std::optional<std::string> {
            std::string problem;
            auto procDir = PeerProcess::openProcDir(connection, problem);
            if (!procDir) {
                HelperLog::trace(problem);
                return "SecCode returned empty from SecCodeCopyGuestWithAttributes (" + problem +
                       ")";
            }
            code.procDir = std::move(*procDir);
            return std::nullopt;
        },
        error);
}

std::optional<CodeSignature> secCodeInfo(const SecStaticCode& code, std::string& error,
                                         SignatureCache* cache) {
    auto verdict = checkedVerdict(code, error, cache, nullptr);
    if (!verdict)
        return std::nullopt;
    return std::move(verdict->signature);
}

std::optional<std::vector<platform::crypto::Bytes>>
codeSigningCertificates(const SecStaticCode& code, std::string& error, SignatureCache* cache) {
    HelperLog::trace("@CODESIGN codeSigningCertificates(forStaticCode ");
    auto info = secCodeInfo(code, error, cache);
    if (!info)
        return std::nullopt;
    return std::move(info->signers);
}

std::optional<std::vector<platform::crypto::Bytes>> ownCodeSigningCertificates(std::string& error) {
    const auto own = secStaticCodeSelf(error);
    if (!own)
        return std::nullopt;
    return codeSigningCertificates(*own, error);
}

std::optional<bool> codeSigningMatches(const PeerProcess::Connection& connection,
                                       const std::vector<platform::crypto::Bytes>& ownSigners,
                                       std::string& error, SignatureCache& cache) {
    // An empty signer list never counts as a match.
    if (ownSigners.empty()) {
        error = "the helper's own signature names no signer";
        return std::nullopt;
    }
    const auto peer = secStaticCodeForPeer(connection, error);
    if (!peer)
        return std::nullopt;
    HelperLog::trace("@CODESIGN codeSigningCertificates(forStaticCode ");
    const auto verdict = checkedVerdict(*peer, error, &cache, &ownSigners);
    if (!verdict)
        return std::nullopt;
    return !verdict->otherSigners && verdict->signature->signers == ownSigners;
}

} // namespace CodesignCheck
