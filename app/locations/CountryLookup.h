#pragma once

#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the start-up model asks of the inventory bridge: the inventory country whose slug is the
// row's id. The completion gets the country's name; nothing when no country was found (or the
// lookup failed) or the country has no name. The inventory bridge implements it.
class CountryLookup {
public:
    virtual ~CountryLookup() = default;
    virtual void
    getCountryName(const std::shared_ptr<ZephBPC::Server>& server,
                   std::function<void(std::optional<std::string> name)> completion) = 0;
};
