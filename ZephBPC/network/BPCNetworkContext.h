#pragma once

#include "ZephBPC/network/BPCNetworkConfig.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class Executor;
class HttpClient;
class UserDefaults;
} // namespace platform

namespace zephbpc {

class AccessTokenManager;
class ApiUrlsService;

// What the library's request objects share: where their callbacks run, the HTTP client, the
// user defaults, the object-storage address, and the two objects that decide the API base
// address (the facade's access-token manager and the container's API-URL service). The facade
// fills in the process-wide context at start-up; tests make their own. The context holds the
// two objects weakly: their owners (the facade and the container) keep them alive. Safe to use
// from any thread.
class BPCNetworkContext {
public:
    struct Options {
        // The serial queue on which every completion of a request runs; null means the HTTP
        // client's own serial callback queue.
        std::shared_ptr<platform::Executor> executor{};
        // Null means the host's HTTP client (HostServices); otherwise it must outlive the
        // context.
        platform::HttpClient* httpClient = nullptr;
        // Null means the host's user defaults (HostServices); otherwise it must outlive the
        // context.
        platform::UserDefaults* userDefaults = nullptr;
        // The object-storage address, without a trailing slash (its path ends in "/bpc").
        std::string objectStorageBaseUrl = BPCNetworkConfig::objectStorageBaseUrl;
        // Time allowed to connect, and the window of the low-speed rule once connected.
        std::chrono::milliseconds requestTimeout =
            std::chrono::seconds(BPCNetworkConfig::requestTimeoutSeconds);
        // Fewer bytes a second over a `requestTimeout` end a reply; the whole request has no
        // time limit, as the inventory is one large document.
        std::size_t lowSpeedLimit = BPCNetworkConfig::lowSpeedBytesPerSecond;
        // The largest reply taken, counted once decoded (replies may come compressed).
        std::size_t maxReplySize = BPCNetworkConfig::maxReplySize;
        // Further CA certificates to trust (a test service's); verification stays on.
        std::optional<std::filesystem::path> extraCaFile{};
    };

    BPCNetworkContext();
    explicit BPCNetworkContext(Options options);

    // The context of the process; request objects made without one use it.
    static std::shared_ptr<BPCNetworkContext> shared();
    static void setShared(std::shared_ptr<BPCNetworkContext> context);

    const Options& options() const { return options_; }
    const std::shared_ptr<platform::Executor>& executor() const { return options_.executor; }
    platform::HttpClient& httpClient() const;
    // Sets a text value in the user defaults (the options' or the host's).
    void setStringDefault(const std::string& key, const std::string& value) const;

    // Runs the task on the executor (or the HTTP client's callback queue when there is none).
    void post(std::function<void()> task) const;

    // The facade's access-token manager (its active base address and configuration), or null.
    std::shared_ptr<AccessTokenManager> accessTokenManager() const;
    void setAccessTokenManager(const std::shared_ptr<AccessTokenManager>& manager);

    // The API-URL service of the library's container, or null.
    std::shared_ptr<ApiUrlsService> apiUrlsService() const;
    void setApiUrlsService(const std::shared_ptr<ApiUrlsService>& service);

private:
    Options options_;
    mutable std::mutex mutex_;
    std::weak_ptr<AccessTokenManager> accessTokenManager_;
    std::weak_ptr<ApiUrlsService> apiUrlsService_;
};

} // namespace zephbpc
