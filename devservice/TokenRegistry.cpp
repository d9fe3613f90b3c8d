/*
 * Holds the issued tokens and their scopes behind one mutex, so that threads can issue, check and
 * revoke at once.
 */
#include "devservice/TokenRegistry.h"

#include "platform/crypto/Crypto.h"

namespace devservice {

std::string TokenRegistry::issue(const std::string& scope) {
    // 24 random bytes give a token of 48 hexadecimal digits.
    const auto bytes = platform::crypto::randomBytes(24);
    std::string token = platform::crypto::hex(bytes.data(), bytes.size());
    std::lock_guard lock(mutex_);
    scopes_[token] = scope;
    ++issued_;
    return token;
}

bool TokenRegistry::isValid(const std::string& token, const std::string& scope) const {
    std::lock_guard lock(mutex_);
    auto it = scopes_.find(token);
    return it != scopes_.end() && it->second == scope;
}

void TokenRegistry::revokeAll() {
    std::lock_guard lock(mutex_);
    // issued_ is left alone, so issuedCount still counts revoked tokens.
    scopes_.clear();
}

std::size_t TokenRegistry::issuedCount() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

} // namespace devservice
