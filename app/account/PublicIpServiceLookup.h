#pragma once

#include "app/connection/PublicIpRefreshing.h"

// The program's public-IP lookup: the app service's VelmoraService::fetchPublicIpAddress.
class PublicIpServiceLookup final : public PublicIpRefreshing {
public:
    void fetchPublicIpAddress(AppPreferences appPreferences,
                              std::function<void(bool)> completion) override;
};
