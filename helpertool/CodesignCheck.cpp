#include "helpertool/CodesignCheck.h"

#include "helpertool/HelperLog.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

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

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The pid a pidfd stands for, from its fdinfo; 0 or -1 once the process is gone.
long pidOfPidfd(int pidfd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with("Pid:"))
            return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

std::optional<std::string> openPeerProcess(int socket, SecCode& code) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return systemError("SO_PEERCRED");
    int rawPidfd = -1;
    length = sizeof rawPidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &rawPidfd, &length) != 0)
        return systemError("SO_PEERPIDFD");
    const UniqueFd pidfd(rawPidfd);
    const long pid = pidOfPidfd(pidfd.get());
    if (pid <= 0 || pid != credentials.pid)
        return "the peer process has ended";
    code.procDir.reset(
        ::open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!code.procDir)
        return systemError("/proc/" + std::to_string(pid));
    // Still alive after the folder was opened: the folder is that process's, not a newer one's.
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), 0, nullptr, 0) != 0)
        return "the peer process has ended";
    return std::nullopt;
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

// A signature file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxSignatureFileSize = 64 * 1024;

std::optional<std::string> readSignatureFile(int fd, const fs::path& file, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "cannot read " + file.string();
        if (n == 0)
            return std::nullopt;
        text.append(buffer, std::size_t(n));
        if (text.size() > maxSignatureFileSize)
            return "malformed signature at " + file.string();
    }
}

// The full check: the signature file's text, then the executable's digest against it.
SignatureCache::Verdict checkSignature(const SecStaticCode& code, int signatureFd,
                                       const fs::path& file) {
    SignatureCache::Verdict verdict;
    if (signatureFd < 0) {
        verdict.problem = "no signature at " + file.string();
        return verdict;
    }
    std::string text;
    if (auto problem = readSignatureFile(signatureFd, file, text)) {
        verdict.problem = std::move(*problem);
        return verdict;
    }
    auto signature = CodeSignature::parse(text);
    if (!signature) {
        verdict.problem = "malformed signature at " + file.string();
        return verdict;
    }
    const auto digest = platform::codesign::fileDigest(code.executable.get());
    if (!digest) {
        verdict.problem = "cannot read " + code.path.string();
        return verdict;
    }
    if (auto problem = platform::codesign::signatureProblem(*signature, *digest)) {
        verdict.problem = *problem + ": " + code.path.string();
        return verdict;
    }
    verdict.signature = std::move(signature);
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

std::optional<SecStaticCode> secStaticCodeForPeer(int socket, std::string& error) {
    HelperLog::trace("@CODESIGN secStaticCode forPID");
    return staticCodeOfProcess(
        [socket](SecCode& code) -> std::optional<std::string> {
            if (auto problem = openPeerProcess(socket, code)) {
                HelperLog::trace(*problem);
                return "SecCode returned empty from SecCodeCopyGuestWithAttributes";
            }
            return std::nullopt;
        },
        error);
}

std::optional<CodeSignature> secCodeInfo(const SecStaticCode& code, std::string& error,
                                         SignatureCache* cache) {
    HelperLog::trace("@CODESIGN secCodeInfo(forStaticCode ");
    HelperLog::trace("@CODESIGN isValid secStaticCode");
    std::optional<CodeSignature> signature;
    const bool ok = executeSecFunction(
        [&]() -> std::optional<std::string> {
            const fs::path file = platform::codesign::signatureFileFor(code.path);
            const UniqueFd signatureFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            const auto executable = FileIdentity::of(code.executable.get());
            std::optional<SignatureCache::Key> key;
            if (cache && executable) {
                key = SignatureCache::Key{code.path.string(), *executable,
                                          signatureFd ? FileIdentity::of(signatureFd.get())
                                                      : std::nullopt};
                if (const auto* known = cache->find(*key)) {
                    signature = known->signature;
                    return signature ? std::nullopt : std::optional(known->problem);
                }
            }
            auto verdict = checkSignature(code, signatureFd.get(), file);
            // Kept only when the executable did not change while it was read.
            if (key && FileIdentity::of(code.executable.get()) == executable)
                cache->store(std::move(*key), verdict);
            signature = std::move(verdict.signature);
            return signature ? std::nullopt : std::optional(std::move(verdict.problem));
        },
        error);
    if (!ok)
        return std::nullopt;
    return signature;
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

std::optional<bool> codeSigningMatches(int socket,
                                       const std::vector<platform::crypto::Bytes>& ownSigners,
                                       std::string& error, SignatureCache& cache) {
    const auto peer = secStaticCodeForPeer(socket, error);
    if (!peer)
        return std::nullopt;
    const auto peerSigners = codeSigningCertificates(*peer, error, &cache);
    if (!peerSigners)
        return std::nullopt;
    // An empty signer list on either side never counts as a match.
    return !ownSigners.empty() && ownSigners == *peerSigners;
}

} // namespace CodesignCheck
