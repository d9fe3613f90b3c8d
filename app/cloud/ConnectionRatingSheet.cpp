/*
 * Holds the one installed rating sheet for the program, so callers can open it without knowing who
 * built it.
 */
#include "app/cloud/ConnectionRatingSheet.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<ConnectionRatingSheet> current;
} // namespace

std::shared_ptr<ConnectionRatingSheet> ConnectionRatingSheet::installed() {
    return current.get();
}

void ConnectionRatingSheet::install(std::shared_ptr<ConnectionRatingSheet> sheet) {
    current.install(std::move(sheet));
}
