#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include <typeindex>
#include <vector>

namespace zephbpc {

// The host's change delegate. After an inventory download or update that wrote countries,
// cities, channels, groups, packages or protocols, it hears which kinds changed: the core
// framework classes (typeid(zephcore::ZephCountry), ...), each once, never an empty list. It is
// called on the host's main executor.
class ZEPHBPC_EXPORT UpdateInventoryDelegate {
public:
    virtual ~UpdateInventoryDelegate();
    virtual void inventoryDidUpdateWithTypes(const std::vector<std::type_index>& types) = 0;
};

} // namespace zephbpc
