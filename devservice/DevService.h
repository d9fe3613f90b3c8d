#pragma once

#include "devservice/InventoryFixture.h"
#include "devservice/ObjectStore.h"
#include "devservice/Route.h"
#include "devservice/TokenRegistry.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace devservice {

// The local stand-in for the servers the programs talk to. It listens on a loopback port (port 0
// picks a free one), plain HTTP or HTTPS with a test certificate made at start, answers from a
// route table, records every request, and can be told to misbehave. Routes are tried newest
// first, so a test's own route overrides a built-in one. Everything is safe to use from any
// thread; the service stops when destroyed.
class DevService {
public:
    // The largest request body taken, more than any route takes. A larger one is refused (413)
    // unread: at once when its length is declared, else once that much has come; so is a PRI
    // request, whose body no route takes, at once. The connection is then closed.
    static constexpr std::size_t maxRequestBodySize = std::size_t(8) << 20;
    // The request log keeps the newest requests whose bodies come to at most this much.
    static constexpr std::size_t maxRecordedBodyBytes = std::size_t(64) << 20;

    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;
        bool https = false;
        // Object-storage files are served from below this folder (see ObjectStore).
        std::filesystem::path dataDir{};
        // The OAuth client the token endpoint accepts; with either empty it refuses every client.
        std::string clientId{};
        std::string clientSecret{};
        // The SDK secret key the inventory API's token service accepts; empty refuses every key.
        std::string zephSecretKey{};
        // The generated inventory (see InventoryFixture).
        inventorygen::Options inventory{};
        // Register the route modules of routes/RouteModules.h.
        bool builtInRoutes = true;
        // Connections served at once; each open event stream holds one.
        std::size_t workerThreads = 16;
        // How long a write waits for a client that reads nothing; past it the connection ends.
        std::chrono::seconds writeTimeout{5};
    };

    explicit DevService(Options options); // throws std::runtime_error when it cannot listen
    DevService();
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT" (or https), without a trailing slash.
    std::string baseUrl() const;
    std::string url(std::string_view path) const { return baseUrl() + std::string(path); }
    // The CA file that makes clients trust the HTTPS certificate; nothing for plain HTTP.
    std::optional<std::filesystem::path> caFile() const;
    const Options& options() const { return options_; }

    void addRoute(Route route);
    // Applies to requests matching the method ("GET" also covers HEAD) and path pattern.
    void setFault(std::string method, std::string path, Fault fault);
    void clearFaults();
    // Holds back the answers to requests matching the method ("GET" also covers HEAD) and path
    // pattern: each is recorded, then waits until release() or until the service stops (503).
    void holdBack(std::string method, std::string path);
    // Lets every request held back go on, and those that come later.
    void release();

    // Every request received so far, oldest first: the newest 10000 are kept, fewer when their
    // bodies pass maxRecordedBodyBytes. A request's route captures (pathParams) come with it.
    std::vector<Request> requests() const;
    // Those whose method and path (exactly, without the query) match.
    std::vector<Request> requests(std::string_view method, std::string_view path) const;
    void clearRequests();

    ObjectStore& objects() { return objects_; }
    TokenRegistry& tokens() { return tokens_; }
    InventoryFixture& inventory() { return inventory_; }

    // One object of type T per service, made on first use: the shared state of a route module.
    template <typename T> T& state() {
        std::lock_guard lock(statesMutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    struct Impl;

    Options options_;
    ObjectStore objects_;
    TokenRegistry tokens_;
    InventoryFixture inventory_;
    std::mutex statesMutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::unique_ptr<Impl> impl_;
};

} // namespace devservice
