/*
 * Signs executables with Ed25519 and checks them again, keeping each signature as a small text
 * file beside its executable. Signing hashes the file, builds the message from the digest and the
 * signature's own fields, and writes the result of text(). Checking runs the other way:
 * readSignature() and parse() recover the fields, fileDigest() hashes the file anew, and
 * signatureProblem() rebuilds the message and verifies it. Both ways share signedMessage(), so a
 * change to its layout invalidates the signatures already written. ownSigners() applies the whole
 * check to the running program.
 */
#include "platform/codesign/CodeSignature.h"

#include "platform/codesign/PackageVersion.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::codesign {

namespace {

// The whole first line must equal this, so a file with another format number is refused.
constexpr std::string_view header = "velmora-code-signature 2";
// The space at the end of each word belongs to it: parse() cuts off exactly the word's length to
// get the value.
constexpr std::string_view identifierWord = "identifier ";
constexpr std::string_view versionWord = "version ";
constexpr std::string_view signerWord = "signer ";
constexpr std::string_view signatureWord = "signature ";
// Opens each signed message, so that a signature the key made over other content is not accepted
// as one over an executable.
constexpr std::string_view messageContext = "velmora executable signature v2\n";
constexpr std::size_t maxIdentifierLength = 128;
constexpr std::size_t maxTextSize = 64 * 1024;
// The sizes of a raw Ed25519 public key and, below, of its signature.
constexpr std::size_t publicKeySize = 32;
constexpr std::size_t signatureSize = 64;

// Identifier and version hold no line feed, and the digest has a fixed length: no two
// signatures' messages read alike.
crypto::Bytes signedMessage(const CodeSignature& signature, const crypto::Bytes& digest) {
    // The signers come last and are covered too: adding, removing or swapping one changes the
    // message and breaks the signature.
    crypto::Bytes message(messageContext.begin(), messageContext.end());
    for (const std::string& line : {signature.identifier, signature.version}) {
        message.insert(message.end(), line.begin(), line.end());
        message.push_back('\n');
    }
    message.insert(message.end(), digest.begin(), digest.end());
    for (const auto& signer : signature.signers)
        message.insert(message.end(), signer.begin(), signer.end());
    return message;
}

std::optional<crypto::Bytes> decodeField(std::string_view line, std::string_view word,
                                         std::size_t size) {
    // The caller must have checked that the line starts with `word`; substr throws when the line
    // is shorter than that.
    auto bytes = crypto::base64DecodeStrict(line.substr(word.size()));
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

} // namespace

// Checks the form only. Whether the signature fits an executable is for signatureProblem() to say.
std::optional<CodeSignature> CodeSignature::parse(std::string_view text) {
    if (text.size() > maxTextSize)
        return std::nullopt;
    std::vector<std::string_view> lines;
    // A line feed at the very end adds no empty line: "a\nb\n" and "a\nb" both give two lines. An
    // empty line anywhere else is kept and makes the text malformed below.
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Header, identifier, version and signature make four lines at least. The count is tested
    // first because the tests after it index into the list.
    if (lines.size() < 4 || lines.front() != header || !lines[1].starts_with(identifierWord) ||
        !lines[2].starts_with(versionWord) || !lines.back().starts_with(signatureWord))
        return std::nullopt;
    CodeSignature result;
    result.identifier = lines[1].substr(identifierWord.size());
    result.version = lines[2].substr(versionWord.size());
    // The same two checks as in signExecutable(); they also keep line feeds out of the signed
    // message's fields.
    if (identifierProblem(result.identifier) || !isPackageVersion(result.version))
        return std::nullopt;
    // The lines between the version and the last one are signers. Of five lines, only index 3 is
    // one; of four, none is, and the empty list is left for signatureProblem() to refuse.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        if (!lines[i].starts_with(signerWord))
            return std::nullopt;
        auto signer = decodeField(lines[i], signerWord, publicKeySize);
        if (!signer)
            return std::nullopt;
        result.signers.push_back(std::move(*signer));
    }
    auto signature = decodeField(lines.back(), signatureWord, signatureSize);
    if (!signature)
        return std::nullopt;
    result.signature = std::move(*signature);
    return result;
}

// Must write the lines in the order in which parse() expects them.
std::string CodeSignature::text() const {
    std::string out(header);
    out += '\n';
    out.append(identifierWord).append(identifier).append("\n");
    out.append(versionWord).append(version).append("\n");
    for (const auto& signer : signers)
        out.append(signerWord).append(crypto::base64Encode(signer)).append("\n");
    out.append(signatureWord).append(crypto::base64Encode(signature)).append("\n");
    return out;
}

fs::path signatureFileFor(const fs::path& executable) {
    fs::path file = executable;
    // Appends rather than replacing an extension: "tool.bin" gets "tool.bin.sig".
    file += ".sig";
    return file;
}

// The SHA-512 of the whole file, from its first byte wherever the descriptor stands: pread neither
// uses nor moves the file position. The descriptor stays the caller's.
std::optional<crypto::Bytes> fileDigest(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1)
        return std::nullopt;
    std::array<char, 1 << 16> buffer;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(n)) != 1)
            return std::nullopt;
        // A read may return less than the buffer holds, so the offset advances by what came.
        offset += n;
    }
    // Room for the longest digest OpenSSL knows, cut afterwards to the real length, 64 bytes for
    // SHA-512.
    crypto::Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        return std::nullopt;
    digest.resize(length);
    return digest;
}

// Returns the reason for a refusal, nothing when the identifier will do. The ranges are spelled
// out so that the locale cannot widen them, and the message quotes at most 128 characters of a
// longer text.
std::optional<std::string> identifierProblem(std::string_view identifier) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    };
    if (identifier.empty() || identifier.size() > maxIdentifierLength ||
        !std::all_of(identifier.begin(), identifier.end(), allowed))
        return "\"" + std::string(identifier.substr(0, maxIdentifierLength)) +
               "\" is not an identifier of letters, digits, '.', '-' and '_'";
    return std::nullopt;
}

std::optional<std::string> signExecutable(const fs::path& executable, const SigningKey& key,
                                          const std::string& identifier,
                                          const std::string& version) {
    // Both fields are checked before the executable is opened, so nothing is written that parse()
    // would refuse for them.
    if (auto problem = identifierProblem(identifier))
        return problem;
    if (!isPackageVersion(version))
        return "\"" + version + "\" is not a package version";
    UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return "cannot open " + executable.string() + ": " + std::strerror(errno);
    const auto digest = fileDigest(fd.get());
    if (!digest)
        return "cannot read " + executable.string();
    CodeSignature signature;
    signature.identifier = identifier;
    signature.version = version;
    // The signer has to be in the list before signedMessage() runs, since the message covers it.
    signature.signers.push_back(key.publicKey());
    signature.signature = key.sign(signedMessage(signature, *digest));
    return replaceFileAtomically(signatureFileFor(executable), signature.text(), 0644);
}

std::optional<std::string> signatureProblem(const CodeSignature& signature,
                                            const crypto::Bytes& digest) {
    if (signature.signers.empty())
        return "the signature names no signer";
    const crypto::Bytes message = signedMessage(signature, digest);
    const std::string_view text(reinterpret_cast<const char*>(message.data()), message.size());
    // Only the first signer's key is verified. Any further signers count because they are part of
    // the message which that key signed.
    if (!crypto::verifyEd25519(signature.signers.front(), text, signature.signature))
        return "the signature does not match the executable";
    return std::nullopt;
}

std::optional<CodeSignature> readSignature(int fd, const fs::path& file, std::string& problem) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "the signature at " + file.string() + " is not a regular file";
        return std::nullopt;
    }
    // One byte more than parse() accepts: a file over 64 KiB fills the extra byte and is refused
    // as too long, instead of being judged by its first part.
    std::string text(maxTextSize + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + size, text.size() - size, off_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = "cannot read " + file.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += std::size_t(n);
    }
    text.resize(size);
    auto signature = CodeSignature::parse(text);
    if (!signature)
        problem = "malformed signature at " + file.string();
    return signature;
}

// Gives the signers only after the running program has matched its signature; otherwise nothing,
// with the reason in `problem`.
std::optional<std::vector<crypto::Bytes>> ownSigners(std::string& problem) {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    // Opening the link itself reaches the file being run, even when another now lies at its path.
    // The path read above serves only to find the signature and to word the messages; after a
    // replacement the new file's signature does not match the old program's digest.
    const UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (ec || !fd) {
        problem = "cannot open the running program";
        return std::nullopt;
    }
    const fs::path file = signatureFileFor(executable);
    // O_NOFOLLOW refuses a symbolic link in the signature's place, and O_NONBLOCK keeps a FIFO
    // there from hanging the open until readSignature() refuses it.
    const UniqueFd signatureFd(
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!signatureFd) {
        problem = "the running program " + executable.string() + " is not signed";
        return std::nullopt;
    }
    auto signature = readSignature(signatureFd.get(), file, problem);
    if (!signature)
        return std::nullopt;
    const auto digest = fileDigest(fd.get());
    if (!digest) {
        problem = "cannot read " + executable.string();
        return std::nullopt;
    }
    if (auto wrong = signatureProblem(*signature, *digest)) {
        problem = *wrong + ": " + executable.string();
        return std::nullopt;
    }
    return std::move(signature->signers);
}

} // namespace platform::codesign
