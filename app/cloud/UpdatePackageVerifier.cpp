/*
 * Decides whether a downloaded package may be installed, and answers with the reason for a refusal
 * or with nothing. The path overload opens the three files, checks sizes and hands the bytes to
 * the byte overload, which makes the decision. There the key vouches for the manifest, and the
 * manifest for the package's channel, version and hash. The order matters: no field of the
 * manifest is used before its signature has matched.
 */
#include "app/cloud/UpdatePackageVerifier.h"

#include "app/account/InitialModel.h"
#include "platform/bundle/Bundle.h"
#include "platform/codesign/UpdateManifest.h"
#include "platform/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::codesign::UpdateManifest;

namespace {

// Ed25519 fixes both sizes, so a key or signature of another length is refused before any
// cryptographic call.
constexpr std::size_t publicKeySize = 32;
constexpr std::size_t signatureSize = 64;

// A regular file opened for reading, not through a link.
platform::UniqueFd openRegularFile(const fs::path& file, struct stat& info) {
    // O_NOFOLLOW makes the call fail if the last part of the path is a symbolic link. The file
    // type is then taken from the descriptor and not from the path, so it belongs to the very file
    // that will be read.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return fd;
}

// The whole file mapped for reading.
class MappedFile {
public:
    explicit MappedFile(const platform::UniqueFd& fd, std::size_t size) : size_(size) {
        // mmap rejects a length of zero, so an empty file stays unmapped. bytes() then answers
        // nothing, as it does after a failed mapping, and the caller tells the two apart by the
        // file's size.
        if (size == 0)
            return;
        void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data != MAP_FAILED)
            data_ = data;
    }
    ~MappedFile() {
        if (data_)
            ::munmap(data_, size_);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The view points into the mapping and is valid only while this object lives.
    std::optional<std::string_view> bytes() const {
        if (!data_)
            return std::nullopt;
        return std::string_view(static_cast<const char*>(data_), size_);
    }

private:
    void* data_ = nullptr;
    std::size_t size_;
};

} // namespace

std::optional<platform::crypto::Bytes> UpdatePackageVerifier::bundlePublicKey() {
    auto key =
        platform::crypto::base64DecodeStrict(platform::Bundle::main()->string(publicKeyInfoKey));
    if (!key || key->size() != publicKeySize)
        return std::nullopt;
    return key;
}

std::optional<std::string>
UpdatePackageVerifier::problem(std::string_view package, std::string_view manifest,
                               std::string_view signature, const Expectation& expected,
                               const std::optional<platform::crypto::Bytes>& publicKey) {
    // The size is tested here as well because a caller can pass a key of its own instead of the
    // bundle's.
    if (!publicKey || publicKey->size() != publicKeySize)
        return "the application has no key to check update packages with";
    if (signature.size() != signatureSize)
        return "the signature is not an Ed25519 signature";
    if (manifest.size() > UpdateManifest::maxSize)
        return "the manifest is too large";
    const platform::crypto::Bytes signatureBytes(signature.begin(), signature.end());
    // The signature covers the manifest's raw bytes. Checking it before decoding means that only a
    // manifest signed with the key reaches the decoder.
    if (!platform::crypto::verifyEd25519(*publicKey, manifest, signatureBytes))
        return "the signature does not match the manifest";
    auto decoded = UpdateManifest::decode(manifest);
    // decode gives either a manifest or the text of a refusal. Returning here is what makes the
    // std::get below valid.
    if (const auto* refusal = std::get_if<std::string>(&decoded))
        return "the manifest is refused: " + *refusal;
    const auto& stated = std::get<UpdateManifest>(decoded);
    if (stated.channel != expected.channel)
        return "the package is for the channel \"" + stated.channel + "\", not \"" +
               expected.channel + "\"";
    // An equal version is refused too: with 2.1.0 running, a manifest for 2.1.0 compares as 0 and
    // stops here.
    if (compareVersions(stated.version, expected.runningVersion) <= 0)
        return "the package's version " + stated.version + " is not newer than " +
               expected.runningVersion;
    if (package.empty())
        return "the package is empty";
    // Hashing has to read the whole package, so it comes after the cheaper checks. The texts are
    // compared exactly, so the manifest must state the hash in the form sha256Hex writes.
    if (platform::crypto::sha256Hex(package) != stated.sha256)
        return "the package does not match its manifest";
    return std::nullopt;
}

std::optional<std::string>
UpdatePackageVerifier::problem(const fs::path& package, const fs::path& manifest,
                               const fs::path& signature, const Expectation& expected,
                               const std::optional<platform::crypto::Bytes>& publicKey) {
    struct stat signatureInfo {};
    const auto signatureFd = openRegularFile(signature, signatureInfo);
    if (!signatureFd)
        return "there is no signature file";
    if (signatureInfo.st_size != static_cast<off_t>(signatureSize))
        return "the signature is not an Ed25519 signature";
    char signatureBytes[signatureSize];
    // A short read counts as a failure, so a partly filled buffer is never passed on.
    if (::pread(signatureFd.get(), signatureBytes, signatureSize, 0) !=
        static_cast<ssize_t>(signatureSize))
        return "the signature cannot be read";

    struct stat manifestInfo {};
    const auto manifestFd = openRegularFile(manifest, manifestInfo);
    if (!manifestFd)
        return "there is no manifest file";
    // Tested before the buffer is allocated, which bounds its size. A manifest of exactly maxSize
    // bytes is still accepted.
    if (manifestInfo.st_size > static_cast<off_t>(UpdateManifest::maxSize))
        return "the manifest is too large";
    std::string manifestBytes(static_cast<std::size_t>(manifestInfo.st_size), '\0');
    if (::pread(manifestFd.get(), manifestBytes.data(), manifestBytes.size(), 0) !=
        static_cast<ssize_t>(manifestBytes.size()))
        return "the manifest cannot be read";

    struct stat packageInfo {};
    const auto packageFd = openRegularFile(package, packageInfo);
    if (!packageFd)
        return "there is no package file";
    const MappedFile mapped(packageFd, static_cast<std::size_t>(packageInfo.st_size));
    const auto bytes = mapped.bytes();
    // An empty package has no bytes either, but that is not a read error. It goes on as an empty
    // view, and the byte overload reports it after the manifest's own checks.
    if (!bytes && packageInfo.st_size != 0)
        return "the package cannot be read";
    return problem(bytes.value_or(std::string_view()), manifestBytes,
                   std::string_view(signatureBytes, signatureSize), expected, publicKey);
}
