#pragma once

#include <array>
#include <string_view>

// The 17 colours of the application's theme, in the theme's order. Each has a light and a dark
// value in the theme resource ("theme.json"), looked up by its asset name.
enum class themeColorName {
    Surface,
    Primary,
    Secondary,
    Gray,
    SecondaryDisabled,
    NotificationBarRed,
    NotificationBarYellow,
    NotificationBarGreen,
    ConnectionDetailBackground,
    OnBackground,
    Link,
    OnNotification,
    Favorites,
    Error,
    Card,
    CardTint,
    Warning
};

inline constexpr std::size_t themeColorCount = 17;

// The name under which the colour is looked up ("Surface", ...).
std::string_view assetName(themeColorName color);

// Every colour in case order.
const std::array<themeColorName, themeColorCount>& allThemeColors();
