#include "app/account/PublicIpRefreshing.h"

#include "app/account/VelmoraService.h"
#include "app/core/InstalledInstance.h"

namespace {

// The app service's lookup.
class ServiceLookup final : public PublicIpRefreshing {
public:
    void fetchPublicIpAddress(AppPreferences appPreferences,
                              std::function<void(bool)> completion) override {
        VelmoraService::fetchPublicIpAddress(std::move(appPreferences), std::move(completion));
    }
};

InstalledInstance<PublicIpRefreshing> current([] { return std::make_shared<ServiceLookup>(); });

} // namespace

std::shared_ptr<PublicIpRefreshing> PublicIpRefreshing::installed() {
    return current.get();
}

void PublicIpRefreshing::install(std::shared_ptr<PublicIpRefreshing> refreshing) {
    current.install(std::move(refreshing));
}
