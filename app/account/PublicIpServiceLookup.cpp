/*
 * Hands public-IP requests straight to VelmoraService, moving both arguments through and keeping
 * no state of its own.
 */
#include "app/account/PublicIpServiceLookup.h"

#include "app/account/VelmoraService.h"

void PublicIpServiceLookup::fetchPublicIpAddress(AppPreferences appPreferences,
                                                 std::function<void(bool)> completion) {
    VelmoraService::fetchPublicIpAddress(std::move(appPreferences), std::move(completion));
}
