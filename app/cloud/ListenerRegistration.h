#pragma once

#include <functional>
#include <memory>

// The handle of a snapshot listener. Copies share one listener; remove() ends it (no callback
// runs after it), and removing again, or through another copy, does nothing. Dropping the
// handle does not end the listener. Used on the main executor only.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::function<void()> remove);

    void remove() const;
    bool isRemoved() const;

private:
    struct State {
        std::function<void()> remove;
        bool removed = false;
    };
    std::shared_ptr<State> state_;
};
