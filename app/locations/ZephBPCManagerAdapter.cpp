/*
 * Passes the bridge's three location queries on to the inventory library's manager, or answers
 * them on the caller's thread, before returning, when there is no manager.
 */
#include "app/locations/ZephBPCManagerAdapter.h"

#include "ZephBPC/api/ZephBPCManager.h"

ZephBPCManagerAdapter::ZephBPCManagerAdapter(std::shared_ptr<zephbpc::ZephBPCManager> manager)
    : manager_(std::move(manager)) {}

void ZephBPCManagerAdapter::getCountriesByProtocol(
    const std::shared_ptr<zephcore::ZephProtocol>& protocol,
    zephbpc::ModelsResponse<zephcore::ZephCountry> response) {
    // The response is either called here or moved on to the manager, not both. A list query
    // reports no result as nullopt, the single-item queries as a null pointer.
    if (!manager_)
        return response(std::nullopt, nullptr);
    manager_->getCountriesByProtocol(protocol, std::move(response));
}

void ZephBPCManagerAdapter::getCountry(const std::shared_ptr<zephcore::ZephCountry>& country,
                                       zephbpc::ModelResponse<zephcore::ZephCountry> response) {
    if (!manager_)
        return response(nullptr, nullptr);
    manager_->getCountry(country, std::move(response));
}

void ZephBPCManagerAdapter::getCity(const std::shared_ptr<zephcore::ZephCity>& city,
                                    zephbpc::ModelResponse<zephcore::ZephCity> response) {
    if (!manager_)
        return response(nullptr, nullptr);
    manager_->getCity(city, std::move(response));
}
