/*
 * Holds one process-wide reader in an atomic pointer; read loads it once, so a concurrent change
 * cannot null it between test and call.
 */
#include "app/connection/ZephStateNotice.h"

#include <atomic>

namespace {

std::atomic<ZephStateNotice::Reader> installedReader{nullptr};

} // namespace

std::optional<ZephStateNotice> ZephStateNotice::read(const platform::Notification& notification) {
    const Reader reader = installedReader.load();
    return reader ? reader(notification) : std::nullopt;
}

void ZephStateNotice::installReader(Reader reader) {
    installedReader.store(reader);
}
