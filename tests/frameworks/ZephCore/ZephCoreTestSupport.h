/*
 * Gives token validation tests a manager whose state they can set directly, a record for what a
 * completion received, and a loopback port that either accepts connections or has nobody behind
 * it. The manager's accessors share the same objects as its public fields, so a change made
 * through either is seen by the other. The port is chosen and its listening state settled during
 * construction, so it can be read straight away.
 */
#pragma once

#include "frameworks/ZephCore/ApiException.h"
#include "frameworks/ZephCore/ManagerProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zephcoretest {

// What a token validation answered.
struct TokenAnswer {
    // Null when validation was refused; the error is then set instead.
    std::shared_ptr<zephcore::AccessTokenModel> token;
    std::optional<zephcore::ApiException> error;
};

// A plain holder of what token validation reads, as the inventory library's access-token
// manager is one.
class TestManager final : public zephcore::ManagerProtocol {
public:
    std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration() const override {
        return configuration;
    }
    void setZephConfiguration(std::shared_ptr<zephcore::ZephConfiguration> value) override {
        configuration = std::move(value);
    }
    std::shared_ptr<zephcore::AccessTokenModel> accessToken() const override { return token; }
    void setAccessToken(std::shared_ptr<zephcore::AccessTokenModel> value) override {
        token = std::move(value);
    }
    std::optional<std::string> activeBaseUrl() const override { return baseUrl; }
    void setActiveBaseUrl(std::optional<std::string> value) override { baseUrl = std::move(value); }
    std::shared_ptr<zephcore::ApiBaseUrlModel> apiUrl() const override { return urls; }
    void setApiUrl(std::shared_ptr<zephcore::ApiBaseUrlModel> value) override {
        urls = std::move(value);
    }

    // Created up front so that a test can fill in its fields without first setting a
    // configuration.
    std::shared_ptr<zephcore::ZephConfiguration> configuration =
        std::make_shared<zephcore::ZephConfiguration>();
    std::shared_ptr<zephcore::AccessTokenModel> token;
    std::optional<std::string> baseUrl;
    std::shared_ptr<zephcore::ApiBaseUrlModel> urls = std::make_shared<zephcore::ApiBaseUrlModel>();
};

// A TCP socket bound to a free loopback port; listening, or closed again so that nothing
// answers on that port.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves the port at 0, which asks the kernel to pick a free one at bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Has to follow bind, since the chosen port is known only then and is read back from the
        // socket.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port arrives in network byte order. Port 8080 is 0x1F90, which a little-endian
        // machine would misread as 36895 without the conversion.
        port_ = ntohs(address.sin_port);
        if (listening)
            ::listen(fd_, 8);
        else
            closeSocket();
    }
    ~LoopbackPort() { closeSocket(); }
    // A copy would close the same descriptor a second time.
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    void closeSocket() {
        if (fd_ >= 0)
            ::close(fd_);
        // Marks the descriptor as closed, so the destructor does nothing after a constructor that
        // already closed it.
        fd_ = -1;
    }
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace zephcoretest
