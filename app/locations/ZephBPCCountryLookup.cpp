/*
 * Resolves a row to its country's name through the bridge, answering nothing when the row, the
 * bridge, the result or the name is missing.
 */
#include "app/locations/ZephBPCCountryLookup.h"
#include "app/locations/ZephBPC.h"

#include "frameworks/ZephCore/ZephCountry.h"

ZephBPCCountryLookup::ZephBPCCountryLookup(std::shared_ptr<ZephBPC> zephBPC)
    : zephBPC_(std::move(zephBPC)) {}

void ZephBPCCountryLookup::getCountryName(
    const std::shared_ptr<ZephBPC::Server>& server,
    std::function<void(std::optional<std::string> name)> completion) {
    // Completes at once, before the call returns.
    if (!server || !zephBPC_)
        return completion(std::nullopt);
    zephBPC_->getCountry(*server, [completion = std::move(completion)](auto result) {
        completion(result.ok() && result.value() ? result.value()->name : std::nullopt);
    });
}
