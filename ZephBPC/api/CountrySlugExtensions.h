#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/api/ZephBPCManager.h"

#include "frameworks/ZephCore/ZephCountry.h"

#include <memory>
#include <vector>

namespace zephbpc {

// The library's countries of the given slugs, in the core framework's latency order: each
// country is looked up by its slug (in the facade's cached list, otherwise in the database);
// those not found, and those with an empty or absent slug, are left out. The response is
// called once, with the list and no error, on the main executor of the facade's singleton
// (without one, where the ordering answers; the list is then empty).
ZEPHBPC_EXPORT void getOptimizedCountriesByCountrySlug(
    const std::vector<std::shared_ptr<zephcore::ZephCountry>>& countries,
    ListResponse<zephcore::ZephCountry> response);

} // namespace zephbpc
