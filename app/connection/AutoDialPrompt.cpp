/*
 * Keeps the process's one prompt in a file-local holder, which installed() reads and install()
 * replaces.
 */
#include "app/connection/AutoDialPrompt.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<AutoDialPrompt> current;
} // namespace

std::shared_ptr<AutoDialPrompt> AutoDialPrompt::installed() {
    return current.get();
}

void AutoDialPrompt::install(std::shared_ptr<AutoDialPrompt> prompt) {
    current.install(std::move(prompt));
}
