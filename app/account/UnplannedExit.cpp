/*
 * Keeps one piece of work per thread and runs it when that thread's storage is destroyed, unless
 * disarmed before.
 */
#include "app/account/UnplannedExit.h"

#include <utility>

namespace {

struct Armed {
    std::function<void()> work;
    ~Armed() {
        if (auto run = std::exchange(work, nullptr))
            run();
    }
};

thread_local Armed armed;

} // namespace

void UnplannedExit::arm(std::function<void()> work) {
    armed.work = std::move(work);
}

void UnplannedExit::disarm() {
    armed.work = nullptr;
}
