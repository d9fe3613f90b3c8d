#pragma once

#include <cstdint>
#include <functional>

// Names one of the application's windows to model code, which never holds a widget. Screens make
// it from the window's address; zero names no window.
struct WindowId {
    std::uintptr_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const WindowId&, const WindowId&) = default;
    friend auto operator<=>(const WindowId&, const WindowId&) = default;
};
