/*
 * Runs a removal callback at most once across all copies of a handle.
 */
#include "app/cloud/ListenerRegistration.h"

#include <utility>

ListenerRegistration::ListenerRegistration(std::function<void()> remove)
    : state_(std::make_shared<State>(State{std::move(remove), false})) {}

void ListenerRegistration::remove() const {
    if (!state_ || state_->removed)
        return;
    // Set before the callback runs, so a remove() called from inside it returns at once.
    state_->removed = true;
    if (auto remove = std::exchange(state_->remove, {}))
        remove();
}

bool ListenerRegistration::isRemoved() const {
    return !state_ || state_->removed;
}
