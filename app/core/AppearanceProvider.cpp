/*
 * Holds one process-wide appearance provider behind a mutex and maps its answer to a theme name.
 */
#include "app/core/AppearanceProvider.h"

#include <mutex>

namespace {
std::mutex providerMutex;
std::shared_ptr<const AppearanceProvider> installedProvider;
} // namespace

std::shared_ptr<const AppearanceProvider> AppearanceProvider::installed() {
    std::lock_guard lock(providerMutex);
    return installedProvider;
}

void AppearanceProvider::install(std::shared_ptr<const AppearanceProvider> provider) {
    std::lock_guard lock(providerMutex);
    installedProvider = std::move(provider);
}

const char* currentThemeName() {
    // The shared copy keeps the provider alive if another is installed meanwhile; an empty answer
    // compares unequal to Dark.
    const auto provider = AppearanceProvider::installed();
    if (provider && provider->effectiveAppearance() == AppearanceProvider::Appearance::Dark)
        return "dark";
    return "light";
}
