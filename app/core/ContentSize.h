#pragma once

// A content size of the application's first window, in points.
struct ContentSize {
    int width;
    int height;
    friend bool operator==(const ContentSize&, const ContentSize&) = default;
};

// The signed-in screens' size and the sign-in screen's.
inline constexpr ContentSize mainContentSize{900, 570};
inline constexpr ContentSize loginContentSize{360, 570};
