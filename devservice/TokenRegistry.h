#pragma once

#include <map>
#include <mutex>
#include <string>

namespace devservice {

// Access tokens the service has issued, each for one scope. Routes that guard their API check
// tokens here; a test can revoke them all to provoke a refresh.
class TokenRegistry {
public:
    std::string issue(const std::string& scope);
    bool isValid(const std::string& token, const std::string& scope) const;
    void revokeAll();
    std::size_t issuedCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> scopes_; // token -> scope
    std::size_t issued_ = 0;
};

} // namespace devservice
