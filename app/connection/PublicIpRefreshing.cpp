/*
 * Holds the one installed lookup in a file-local slot that installed() reads and install()
 * replaces.
 */
#include "app/connection/PublicIpRefreshing.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<PublicIpRefreshing> current;
} // namespace

std::shared_ptr<PublicIpRefreshing> PublicIpRefreshing::installed() {
    return current.get();
}

void PublicIpRefreshing::install(std::shared_ptr<PublicIpRefreshing> refreshing) {
    current.install(std::move(refreshing));
}
