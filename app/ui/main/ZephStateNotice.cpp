/*
 * Reduces a ConnectionInfo to its state and error code; without an error the code stays empty, so
 * it cannot be mistaken for a code of 0.
 */
#include "app/ui/main/ZephStateNotice.h"

#include "app/cloud/AppError.h"
#include "app/connection/ConnectionInfo.h"

std::optional<ZephStateNotice> ZephStateNotice::read(const platform::Notification& notification) {
    const auto* info = notification.objectAs<ConnectionInfo>();
    if (!info)
        return std::nullopt;
    return ZephStateNotice{info->state,
                           info->error ? std::optional(info->error->code) : std::nullopt};
}
