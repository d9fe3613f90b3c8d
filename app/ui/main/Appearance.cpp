/*
 * Asks the installed provider on every call and keeps no answer of its own.
 */
#include "app/ui/main/Appearance.h"

#include "app/core/AppearanceProvider.h"

bool isDarkAppearance() {
    const auto provider = AppearanceProvider::installed();
    return provider && provider->effectiveAppearance() == AppearanceProvider::Appearance::Dark;
}
