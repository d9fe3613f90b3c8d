#include "frameworks/ZephHelperFramework/ReplyWaits.h"

#include <cstdint>
#include <sys/eventfd.h>

namespace zephhelper {

ReplyWaits::ReplyWaits() : signal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ReplyWaits::cut() {
    if (cut_.exchange(true) || !signal_)
        return;
    // Never read: it stays readable, so every wait that polls it from now on ends at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(signal_.get(), &one, sizeof one);
}

bool ReplyWaits::isCut() const {
    return cut_;
}

} // namespace zephhelper
