/*
 * Keeps the installed source of texts in one file-local slot, so callers share it until install()
 * replaces it.
 */
#include "app/connection/TroubleshootingTexts.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<TroubleshootingTexts> current;
} // namespace

std::shared_ptr<TroubleshootingTexts> TroubleshootingTexts::installed() {
    return current.get();
}

void TroubleshootingTexts::install(std::shared_ptr<TroubleshootingTexts> texts) {
    current.install(std::move(texts));
}
