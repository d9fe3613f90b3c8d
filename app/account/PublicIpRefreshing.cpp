/*
 * Keeps the process's current PublicIpRefreshing in one slot, which callers read through
 * installed() and replace through install().
 */
#include "app/account/PublicIpRefreshing.h"

#include "app/account/VelmoraService.h"
#include "platform/installed/Installed.h"

namespace {

// The app service's lookup.
class ServiceLookup final : public PublicIpRefreshing {
public:
    void fetchPublicIpAddress(AppPreferences appPreferences,
                              std::function<void(bool)> completion) override {
        VelmoraService::fetchPublicIpAddress(std::move(appPreferences), std::move(completion));
    }
};

platform::Installed<PublicIpRefreshing> current;

} // namespace

std::shared_ptr<PublicIpRefreshing> PublicIpRefreshing::installed() {
    // The function passed here makes the default, a ServiceLookup that hands each request on to
    // VelmoraService.
    return current.getOrInstall([] { return std::make_shared<ServiceLookup>(); });
}

void PublicIpRefreshing::install(std::shared_ptr<PublicIpRefreshing> refreshing) {
    current.install(std::move(refreshing));
}
