#pragma once

#include "app/core/AppearanceProvider.h"
#include "app/core/themeColorName.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// An sRGB colour with alpha, 8 bits a channel.
struct RGBAColor {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    // "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits in either case); nothing otherwise.
    static std::optional<RGBAColor> parse(std::string_view text);
    // The contrast ratio with `other`, from 1 (the same) to 21 (black and white), by the colours'
    // relative luminance as the Web Content Accessibility Guidelines define it; alpha is ignored.
    double contrastRatio(const RGBAColor& other) const;
    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

// Inline, so that checks of what a screen shows can use it without the rest of the palette.
inline double RGBAColor::contrastRatio(const RGBAColor& other) const {
    auto luminance = [](const RGBAColor& c) {
        auto channel = [](std::uint8_t value) {
            const double v = value / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    const double a = luminance(*this);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The theme's named colours, each with a light and a dark value. The application's palette is
// the bundle's "theme.json": {"colors": {"Surface": {"light": "#F7F8FA", "dark": "#1C1D22"}, ...}}.
// A theme colour the file lacks (or the file itself missing or unreadable) takes its built-in
// value, so every theme colour always has one; other names are found only in the file.
class ThemePalette {
public:
    using Appearance = AppearanceProvider::Appearance;

    // Reads a palette document; unusable entries are left out (and reported in a printed line).
    static ThemePalette fromJson(std::string_view document);
    // The bundle's palette, read once.
    static const ThemePalette& shared();

    std::optional<RGBAColor> color(std::string_view name, Appearance appearance) const;
    RGBAColor color(themeColorName name, Appearance appearance) const;
    // In the application's current appearance (the installed appearance provider's).
    std::optional<RGBAColor> color(std::string_view name) const;
    RGBAColor color(themeColorName name) const;

    // The current appearance: dark only when the installed provider's best match is dark.
    static Appearance currentAppearance();

private:
    struct Pair {
        RGBAColor light;
        RGBAColor dark;
    };
    std::map<std::string, Pair, std::less<>> colors_;
};
