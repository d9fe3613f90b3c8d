/*
 * Holds the process-wide lock, created thread-safely on first use.
 */
#include "app/core/LocationUpdates.h"

std::recursive_mutex& LocationUpdates::mutex() {
    static std::recursive_mutex updates;
    return updates;
}
