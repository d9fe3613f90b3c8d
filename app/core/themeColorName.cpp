/*
 * Gives each theme colour its lookup name and lists all the colours. Both rest on the enumerators
 * running from 0 without gaps: a colour's value is its index in the name table, and counting up to
 * `themeColorCount` reaches each one.
 */
#include "app/core/themeColorName.h"

namespace {
// Must follow the enumerators' order: Gray has the value 3 and takes the fourth name. The array's
// size is fixed, so a name left out compiles and leaves an empty one at the end.
constexpr std::array<std::string_view, themeColorCount> names = {"Surface",
                                                                 "Primary",
                                                                 "Secondary",
                                                                 "Gray",
                                                                 "SecondaryDisabled",
                                                                 "NotificationBarRed",
                                                                 "NotificationBarYellow",
                                                                 "NotificationBarGreen",
                                                                 "ConnectionDetailBackground",
                                                                 "OnBackground",
                                                                 "Link",
                                                                 "OnNotification",
                                                                 "Favorites",
                                                                 "Error",
                                                                 "Card",
                                                                 "CardTint",
                                                                 "Warning"};
} // namespace

std::string_view assetName(themeColorName color) {
    // A value outside the enumeration throws std::out_of_range here.
    return names.at(static_cast<std::size_t>(color));
}

const std::array<themeColorName, themeColorCount>& allThemeColors() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const auto colors = [] {
        std::array<themeColorName, themeColorCount> all{};
        for (std::size_t i = 0; i < themeColorCount; ++i)
            all[i] = static_cast<themeColorName>(i);
        return all;
    }();
    return colors;
}
