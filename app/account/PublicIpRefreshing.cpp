#include "app/account/PublicIpRefreshing.h"

#include "app/core/InstalledInstance.h"

namespace {
InstalledInstance<PublicIpRefreshing> current;
} // namespace

std::shared_ptr<PublicIpRefreshing> PublicIpRefreshing::installed() {
    return current.get();
}

void PublicIpRefreshing::install(std::shared_ptr<PublicIpRefreshing> refreshing) {
    current.install(std::move(refreshing));
}
