#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Keeps an observation alive; destroying it (or calling reset) ends it. Safe to outlive the
// observed value.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Observation() { reset(); }
    Observation(Observation&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void reset() {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// An observable property of a model: a value that tells its observers when it changes. Models
// set it and screens observe it on one thread (the main executor's); observers run
// synchronously inside set(), in the order they were added, and may end their own or another
// observation while running.
template <typename T> class Observable {
public:
    using Observer = std::function<void(const T&)>;

    Observable() : state_(std::make_shared<State>()) {}
    explicit Observable(T initial) : state_(std::make_shared<State>()) {
        state_->value = std::move(initial);
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return state_->value; }
    operator const T&() const { return get(); }

    // Stores the value; observers hear of it only when it differs from the stored one.
    void set(T value) {
        if (value == state_->value)
            return;
        state_->value = std::move(value);
        notify();
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Tells every observer the current value again, changed or not.
    void notify() {
        auto state = state_;
        auto ids = std::vector<std::uint64_t>();
        for (const auto& [id, _] : state->observers)
            ids.push_back(id);
        for (auto id : ids) {
            auto it = state->observers.find(id);
            if (it == state->observers.end())
                continue;
            auto observer = it->second; // survives its own removal during the call
            (*observer)(state->value);
        }
    }

    // Calls `observer` with every later change (and at once with the current value when
    // `initial` is set).
    [[nodiscard]] Observation observe(Observer observer, bool initial = false) {
        auto id = ++state_->lastId;
        auto shared = std::make_shared<Observer>(std::move(observer));
        state_->observers.emplace(id, shared);
        if (initial)
            (*shared)(state_->value);
        return Observation([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock())
                state->observers.erase(id);
        });
    }

    std::size_t observerCount() const { return state_->observers.size(); }

private:
    struct State {
        T value{};
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
    };
    std::shared_ptr<State> state_;
};

} // namespace platform
