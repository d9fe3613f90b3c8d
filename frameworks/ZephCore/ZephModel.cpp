/*
 * Holds the test hook that makes object copies fail, with an atomic flag that spares copies the
 * lock while no hook is set.
 */
#include "frameworks/ZephCore/ZephModel.h"

#include <atomic>
#include <mutex>

namespace zephcore {

namespace {
std::mutex hookMutex;
CopyFailureHook copyFailureHook;
std::atomic<bool> hookInstalled{false};
} // namespace

void setCopyFailureHook(CopyFailureHook hook) {
    std::lock_guard lock(hookMutex);
    copyFailureHook = std::move(hook);
    hookInstalled = static_cast<bool>(copyFailureHook);
}

bool detail::copyShouldFail(std::string_view className) {
    if (!hookInstalled)
        return false;
    CopyFailureHook hook;
    {
        // The hook is copied out and called unlocked, so it may itself replace the hook.
        std::lock_guard lock(hookMutex);
        hook = copyFailureHook;
    }
    return hook && hook(className);
}

} // namespace zephcore
