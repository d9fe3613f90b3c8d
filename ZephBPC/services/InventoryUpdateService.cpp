#include "ZephBPC/services/InventoryUpdateService.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/records/PendingUpdateTypes.h"

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <unordered_set>

namespace zephbpc {

void InventoryUpdateService::notifyInventoryDelegate() {
    const auto kinds = pendingUpdateTypes().takeAll();
    if (kinds.empty())
        return;
    if (auto manager = ZephBPCManager::shared())
        manager->reportInventoryUpdate(kinds);
}

std::vector<InventoryUpdateTypes>
InventoryUpdateService::uniqueUpdateTypes(const std::vector<InventoryUpdateTypes>& types) {
    std::vector<InventoryUpdateTypes> unique;
    std::unordered_set<InventoryUpdateTypes> seen;
    for (auto type : types)
        if (seen.insert(type).second)
            unique.push_back(type);
    return unique;
}

std::type_index InventoryUpdateService::coreClass(InventoryUpdateTypes type) {
    switch (type) {
    case InventoryUpdateTypes::ZephCountry:
        return typeid(zephcore::ZephCountry);
    case InventoryUpdateTypes::ZephCity:
        return typeid(zephcore::ZephCity);
    case InventoryUpdateTypes::ZephChannel:
        return typeid(zephcore::ZephChannel);
    case InventoryUpdateTypes::ZephGroups:
        return typeid(zephcore::ZephGroups);
    case InventoryUpdateTypes::ZephPackages:
        return typeid(zephcore::ZephPackages);
    case InventoryUpdateTypes::ZephProtocol:
        break;
    }
    return typeid(zephcore::ZephProtocol);
}

} // namespace zephbpc
