/*
 * Forwards the protocol's calls to the engine manager held in manager_, adding no locking, caching
 * or checks. Arguments taken by value are moved on to the engine, and answers come back just as
 * the engine gives them. An adapter is made either around a manager the caller already has or
 * through sharedInstance, which yields one only when the engine has a shared manager.
 */
#include "app/connection/ZephManagerAdapter.h"

#include "frameworks/ZephSDK/ZephManager.h"

ZephManagerAdapter::ZephManagerAdapter(std::shared_ptr<zephsdk::ZephManager> manager)
    : manager_(std::move(manager)) {}

std::shared_ptr<ZephManagerAdapter> ZephManagerAdapter::sharedInstance() {
    // The null check belongs here because the forwarding methods dereference manager_ without one:
    // callers test the returned pointer once and can then use the adapter freely. Each successful
    // call makes a new adapter, so two callers hold different objects and must not compare them by
    // address.
    auto manager = zephsdk::ZephManager::sharedInstance();
    return manager ? std::make_shared<ZephManagerAdapter>(std::move(manager)) : nullptr;
}

void ZephManagerAdapter::setOnDemandConfiguration(
    std::shared_ptr<zephsdk::ZephOnDemandConfiguration> configuration) {
    manager_->setOnDemandConfiguration(std::move(configuration));
}

std::shared_ptr<zephsdk::ZephOnDemandConfiguration>
ZephManagerAdapter::onDemandConfiguration() const {
    return manager_->onDemandConfiguration();
}

void ZephManagerAdapter::setDoCheckInternetConnectivity(bool check) {
    manager_->setDoCheckInternetConnectivity(check);
}

bool ZephManagerAdapter::doCheckInternetConnectivity() const {
    return manager_->doCheckInternetConnectivity();
}

void ZephManagerAdapter::setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) {
    manager_->setZephCredential(std::move(credential));
}

std::shared_ptr<zephsdk::ZephCredential> ZephManagerAdapter::zephCredential() const {
    return manager_->zephCredential();
}

void ZephManagerAdapter::connect(std::shared_ptr<zephsdk::ZephProperties> properties,
                                 Completion completion, ErrorBlock errorBlock) {
    // Both blocks are moved into the engine, so the adapter keeps no copy and cannot call them
    // itself. Whatever they capture must stay valid until the engine has run or dropped them.
    manager_->connectWithProperties(std::move(properties), std::move(completion),
                                    std::move(errorBlock));
}

zephsdk::ZephVPNState ZephManagerAdapter::getCurrentVPNStatus() const {
    return manager_->getCurrentVPNStatus();
}

void ZephManagerAdapter::disconnectVPN() {
    manager_->disconnectVPN();
}

void ZephManagerAdapter::cancelVPN() {
    manager_->cancelVPN();
}

void ZephManagerAdapter::reconnectVPN() {
    manager_->reconnectVPN();
}

bool ZephManagerAdapter::hasLastConnection() const {
    return manager_->hasLastConnection();
}

std::optional<platform::Error> ZephManagerAdapter::setUpRefusal() const {
    return manager_->setUpRefusal();
}

std::optional<std::chrono::system_clock::time_point> ZephManagerAdapter::getConnectedTime() const {
    return manager_->getConnectedTime();
}

void ZephManagerAdapter::getConnectedLocation(LocationBlock success, ErrorBlock errorBlock) {
    manager_->getConnectedLocation(std::move(success), std::move(errorBlock));
}

void ZephManagerAdapter::getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock) {
    manager_->getRecommendedLocation(std::move(success), std::move(errorBlock));
}

void ZephManagerAdapter::updateOnDemandVpnStatus(Completion completion, ErrorBlock errorBlock) {
    manager_->updateOnDemandVpnStatus(std::move(completion), std::move(errorBlock));
}

std::shared_ptr<const zephsdk::ZephConnectionDetails>
ZephManagerAdapter::zephConnectionDetails() const {
    return manager_->zephConnectionDetails();
}
