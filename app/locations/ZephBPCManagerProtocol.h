#pragma once

#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <memory>

// What the inventory bridge asks of the inventory library's manager: the three location
// queries, each answering once with a result or a ZephException (ZephBPCManagerAdapter is the
// library's shared manager; tests use a scripted one).
class ZephBPCManagerProtocol {
public:
    virtual ~ZephBPCManagerProtocol() = default;

    virtual void
    getCountriesByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                           zephbpc::ModelsResponse<zephcore::ZephCountry> response) = 0;
    virtual void getCountry(const std::shared_ptr<zephcore::ZephCountry>& country,
                            zephbpc::ModelResponse<zephcore::ZephCountry> response) = 0;
    virtual void getCity(const std::shared_ptr<zephcore::ZephCity>& city,
                         zephbpc::ModelResponse<zephcore::ZephCity> response) = 0;
};
