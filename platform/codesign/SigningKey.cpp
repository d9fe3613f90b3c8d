/*
 * Creates, stores, loads and uses Ed25519 private keys through OpenSSL. loadOrCreate joins the
 * steps: it tries load, then generate and saveNew, then load again, so the key it hands back was
 * read from the file. Copies of a SigningKey share one EVP_PKEY, which is freed with the last of
 * them.
 */
#include "platform/codesign/SigningKey.h"

#include <cstdio>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::codesign {

namespace {

// Null is allowed: load passes on the result of a failed read and tests it afterwards, and
// EVP_PKEY_free ignores null.
std::shared_ptr<EVP_PKEY> own(EVP_PKEY* key) {
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

SigningKey SigningKey::generate() {
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &key) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    return SigningKey(own(key));
}

std::optional<SigningKey> SigningKey::load(const fs::path& file) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in)
        return std::nullopt;
    auto key = own(PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    // A PEM file with another kind of private key, such as RSA, parses well and is turned away
    // only by this type check.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    return SigningKey(std::move(key));
}

bool SigningKey::saveNew(const fs::path& file) const {
    // Written under a temporary name and linked into place, so nobody ever reads half a key and
    // an existing key is never replaced.
    std::string temporary = file.string() + ".XXXXXX";
    // mkstemp writes the chosen name into the string, which link and unlink use below. The file
    // lies beside the target because a hard link cannot cross file systems.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    // From here the stream owns the descriptor, and out.reset() closes both.
    std::unique_ptr<std::FILE, FileCloser> out(::fdopen(fd, "wb"));
    bool ok = out && PEM_write_PrivateKey(out.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                          nullptr) == 1;
    // fflush hands the buffered text to the kernel and fsync puts it on disk. Both must succeed
    // before the final name appears, or a crash could leave an incomplete key under it.
    ok = ok && std::fflush(out.get()) == 0 && ::fsync(fd) == 0;
    out.reset();
    // link fails when the name is taken, whereas rename would replace the older key.
    ok = ok && ::link(temporary.c_str(), file.c_str()) == 0;
    ::unlink(temporary.c_str());
    return ok;
}

std::optional<SigningKey> SigningKey::loadOrCreate(const fs::path& file, std::string& error) {
    if (auto key = load(file))
        return key;
    // A file that exists but does not load is left as it is, and the call fails instead of making
    // a new key.
    if (fs::exists(file)) {
        error = file.string() + " is not an Ed25519 private key";
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path folder = file.parent_path();
    // Only a folder missing until now gets mode 0700; an existing one keeps its permissions.
    // Errors in ec are not examined, as a folder that could not be made shows up when the load
    // below fails.
    if (!folder.empty() && !fs::is_directory(folder)) {
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    // When another caller stored its key first, saving fails and theirs is loaded.
    generate().saveNew(file);
    if (auto key = load(file))
        return key;
    error = "cannot store a signing key at " + file.string();
    return std::nullopt;
}

crypto::Bytes SigningKey::publicKey() const {
    crypto::Bytes bytes(32);
    std::size_t length = bytes.size();
    // length goes in as the size of the buffer and comes back as the number of bytes written.
    if (EVP_PKEY_get_raw_public_key(key_.get(), bytes.data(), &length) != 1 || length != 32)
        throw std::runtime_error("Ed25519 public key unavailable");
    return bytes;
}

crypto::Bytes SigningKey::sign(const crypto::Bytes& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    crypto::Bytes signature(64);
    std::size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing, and OpenSSL offers it only
    // through the one-shot EVP_DigestSign.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
            1)
        throw std::runtime_error("Ed25519 signing failed");
    signature.resize(length);
    return signature;
}

} // namespace platform::codesign
