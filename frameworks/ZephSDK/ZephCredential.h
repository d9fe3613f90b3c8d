#pragma once

#include <memory>
#include <string>

namespace zephsdk {

// The VPN account the engine dials with.
class ZephCredential {
public:
    ZephCredential(std::string username, std::string password)
        : username_(std::move(username)), password_(std::move(password)) {}

    static std::shared_ptr<ZephCredential> initWithUsername(std::string username,
                                                            std::string password);

    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }

    // Both the user name and the password are present.
    bool isComplete() const { return !username_.empty() && !password_.empty(); }

private:
    std::string username_;
    std::string password_;
};

} // namespace zephsdk
