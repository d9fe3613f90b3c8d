#include "frameworks/ZephHelperFramework/ReplyWaits.h"

#include <algorithm>
#include <sys/socket.h>

namespace zephhelper {

void ReplyWaits::cut() {
    std::lock_guard lock(mutex_);
    cut_ = true;
    // A read waiting on one of them returns at once, as at the end of the stream; the peer's
    // side of the connection stays open for what was sent.
    for (const int socket : open_)
        ::shutdown(socket, SHUT_RD);
}

bool ReplyWaits::isCut() const {
    std::lock_guard lock(mutex_);
    return cut_;
}

ReplyWaits::Open::Open(ReplyWaits* waits, int socket) : waits_(waits), socket_(socket) {
    if (!waits_)
        return;
    std::lock_guard lock(waits_->mutex_);
    if (waits_->cut_)
        ::shutdown(socket_, SHUT_RD);
    waits_->open_.push_back(socket_);
}

ReplyWaits::Open::~Open() {
    if (!waits_)
        return;
    // Before the socket closes, so a cut never shuts a number that another file took over.
    std::lock_guard lock(waits_->mutex_);
    auto& open = waits_->open_;
    open.erase(std::find(open.begin(), open.end(), socket_));
}

} // namespace zephhelper
