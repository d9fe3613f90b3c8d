#pragma once

#include "app/locations/ZephBPCManagerProtocol.h"

namespace zephbpc {
class ZephBPCManager;
}

// The inventory library's manager behind the bridge's protocol: its answers arrive on the
// library host's main executor. Without a manager (the library was not started), every query
// answers at once with neither a result nor an exception.
class ZephBPCManagerAdapter final : public ZephBPCManagerProtocol {
public:
    explicit ZephBPCManagerAdapter(std::shared_ptr<zephbpc::ZephBPCManager> manager);

    void getCountriesByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                zephbpc::ModelsResponse<zephcore::ZephCountry> response) override;
    void getCountry(const std::shared_ptr<zephcore::ZephCountry>& country,
                    zephbpc::ModelResponse<zephcore::ZephCountry> response) override;
    void getCity(const std::shared_ptr<zephcore::ZephCity>& city,
                 zephbpc::ModelResponse<zephcore::ZephCity> response) override;

private:
    const std::shared_ptr<zephbpc::ZephBPCManager> manager_;
};
