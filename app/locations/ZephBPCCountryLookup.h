#pragma once

#include "app/locations/CountryLookup.h"
#include "app/locations/ZephBPC.h"

#include <memory>

// The inventory bridge answering the start-up model's country lookup: the name of the country
// getCountry finds for the row, on the thread the bridge completes on.
class ZephBPCCountryLookup final : public CountryLookup {
public:
    explicit ZephBPCCountryLookup(std::shared_ptr<ZephBPC> zephBPC);

    void getCountryName(const std::shared_ptr<ZephBPC::Server>& server,
                        std::function<void(std::optional<std::string> name)> completion) override;

private:
    const std::shared_ptr<ZephBPC> zephBPC_;
};
