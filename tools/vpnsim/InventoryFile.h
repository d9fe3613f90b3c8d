#pragma once

#include "frameworks/ZephCore/ZephCountry.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace vpnsim {

// The countries of an inventory document in the inventory server's wire format (bare, or in
// its reply envelope), as `inventorygen` writes it: each country with its data centres and its
// cities, each city with its data centres. Throws std::runtime_error naming what is wrong.
std::vector<std::shared_ptr<zephcore::ZephCountry>>
readInventoryCountries(const std::filesystem::path& file);

} // namespace vpnsim
