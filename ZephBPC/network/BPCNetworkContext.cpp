/*
 * Resolves each service a request needs at the moment of the call, preferring what the options
 * name and turning to the host's or the HTTP client's otherwise. One file-level mutex guards the
 * process-wide context, while each context has its own for the two weak references. The options
 * are read without a lock because nothing here changes them after construction.
 */
#include "ZephBPC/network/BPCNetworkContext.h"

#include "ZephBPC/records/HostServices.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"

namespace zephbpc {

namespace {
std::mutex sharedMutex;
std::shared_ptr<BPCNetworkContext> sharedContext;
} // namespace

BPCNetworkContext::BPCNetworkContext() : BPCNetworkContext(Options{}) {}

BPCNetworkContext::BPCNetworkContext(Options options) : options_(std::move(options)) {}

// The lock covers both test and creation, so threads racing on the first call get the same object.
// After `setShared(nullptr)` the next call makes a fresh default context.
std::shared_ptr<BPCNetworkContext> BPCNetworkContext::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedContext)
        sharedContext = std::make_shared<BPCNetworkContext>();
    return sharedContext;
}

void BPCNetworkContext::setShared(std::shared_ptr<BPCNetworkContext> context) {
    std::lock_guard lock(sharedMutex);
    sharedContext = std::move(context);
}

platform::HttpClient& BPCNetworkContext::httpClient() const {
    return options_.httpClient ? *options_.httpClient : HostServices::current().httpClient();
}

void BPCNetworkContext::setStringDefault(const std::string& key, const std::string& value) const {
    if (options_.userDefaults)
        options_.userDefaults->set(key, value);
    else
        HostServices::current().setStringDefault(key, value);
}

void BPCNetworkContext::post(std::function<void()> task) const {
    if (options_.executor)
        options_.executor->post(std::move(task));
    else
        httpClient().callbackQueue().post(std::move(task));
}

// Locking the weak pointer gives the caller a share in the manager, which therefore stays alive
// while in use even if its owner lets go meanwhile.
std::shared_ptr<AccessTokenManager> BPCNetworkContext::accessTokenManager() const {
    std::lock_guard lock(mutex_);
    return accessTokenManager_.lock();
}

void BPCNetworkContext::setAccessTokenManager(const std::shared_ptr<AccessTokenManager>& manager) {
    std::lock_guard lock(mutex_);
    accessTokenManager_ = manager;
}

std::shared_ptr<ApiUrlsService> BPCNetworkContext::apiUrlsService() const {
    std::lock_guard lock(mutex_);
    return apiUrlsService_.lock();
}

void BPCNetworkContext::setApiUrlsService(const std::shared_ptr<ApiUrlsService>& service) {
    std::lock_guard lock(mutex_);
    apiUrlsService_ = service;
}

} // namespace zephbpc
