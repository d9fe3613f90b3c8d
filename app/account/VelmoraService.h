#pragma once

#include <atomic>

// The application service (version check, public IP, logout).
class VelmoraService {
public:
    // True while a confirmed logout is disconnecting and clearing the account; the disconnected
    // state then shows no post-disconnect prompt. Used on the main thread.
    static inline std::atomic<bool> isLoggingOut{false};
};
