/*
 * Reads colours written as hexadecimal text and answers lookups from two layers: the pairs loaded
 * from JSON, then the built-in table. Lookups without an appearance ask currentAppearance first. A
 * lookup by text ends in the lookup by enumerator for theme names, so both give the same colour.
 * Problems in the document become printed lines instead of exceptions.
 */
#include "app/core/ThemePalette.h"

#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/text/Ascii.h"

#include <fstream>
#include <iterator>

namespace {

// Built-in values of the theme colours (light, dark), used where the theme file has none.
struct BuiltIn {
    const char* light;
    const char* dark;
};
// Indexed by the enumerator's value, so the rows must keep the order of themeColorName. Each text
// must satisfy RGBAColor::parse, because the lookup dereferences the result unchecked.
constexpr BuiltIn builtIn[themeColorCount] = {
    {"#F6F7F9", "#1B1D23"}, // Surface
    {"#1F2430", "#F2F3F5"}, // Primary
    {"#2C7766", "#49B89C"}, // Secondary
    {"#636A77", "#9CA3AF"}, // Gray
    {"#A7C9BF", "#35584F"}, // SecondaryDisabled
    {"#D53A3A", "#C04444"}, // NotificationBarRed
    {"#B45309", "#A94F06"}, // NotificationBarYellow
    {"#27845A", "#28845A"}, // NotificationBarGreen
    {"#FFFFFF", "#24272E"}, // ConnectionDetailBackground
    {"#1F2430", "#E6E8EC"}, // OnBackground
    {"#2563EB", "#6EA8FE"}, // Link
    {"#FFFFFF", "#FFFFFF"}, // OnNotification
    {"#147B46", "#2CDC82"}, // Favorites
    {"#D9002A", "#FF6E8B"}, // Error
    {"#FFFFFF", "#262930"}, // Card
    {"#EEF2F6", "#2F333B"}, // CardTint
    {"#9B5D00", "#F0A53A"}, // Warning
};

} // namespace

std::optional<RGBAColor> RGBAColor::parse(std::string_view text) {
    // Both lengths leave an even number of digits after "#", so the loop can read text[i + 1]
    // without passing the end.
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#')
        return std::nullopt;
    // Alpha starts at 255, so the short form is opaque: "#2C7766" gives 44, 119, 102, 255, as "2C"
    // is 2 * 16 + 12.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        const int high = platform::text::asciiHexValue(text[i]);
        const int low = platform::text::asciiHexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        channels[c] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return RGBAColor{channels[0], channels[1], channels[2], channels[3]};
}

ThemePalette ThemePalette::fromJson(std::string_view document) {
    ThemePalette palette;
    // An exception inside the loop keeps the pairs added so far; one before it leaves an empty
    // palette, which still serves the built-in colours.
    try {
        const auto root = platform::json::parse(document);
        const auto& colors = root.at("colors");
        for (const auto& [name, entry] : colors.items()) {
            std::optional<RGBAColor> light, dark;
            if (entry.is_object() && entry.contains("light") && entry["light"].is_string())
                light = RGBAColor::parse(entry["light"].get<std::string>());
            if (entry.is_object() && entry.contains("dark") && entry["dark"].is_string())
                dark = RGBAColor::parse(entry["dark"].get<std::string>());
            // Half a pair is not kept: with only a light value usable, a theme colour takes its
            // built-in pair for both appearances.
            if (!light || !dark) {
                platform::printLine("Theme colour " + name + " has no usable light and dark value");
                continue;
            }
            palette.colors_.emplace(name, Pair{*light, *dark});
        }
    } catch (const std::exception& error) {
        platform::printLine(std::string("Theme palette is unreadable: ") + error.what());
    }
    return palette;
}

const ThemePalette& ThemePalette::shared() {
    // The initialiser runs once, on the first call, so later changes to the file are not seen
    // while the program runs.
    static const ThemePalette palette = [] {
        const auto file = platform::Bundle::main()->pathForResource("theme", "json");
        if (!file) {
            platform::printLine("Theme palette theme.json is missing; built-in colours apply");
            return ThemePalette();
        }
        std::ifstream in(*file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        return fromJson(text);
    }();
    return palette;
}

std::optional<RGBAColor> ThemePalette::color(std::string_view name, Appearance appearance) const {
    if (auto it = colors_.find(name); it != colors_.end())
        return appearance == Appearance::Dark ? it->second.dark : it->second.light;
    // The loaded pairs lack this name, so a theme colour's asset name leads to its built-in value
    // and any other name to nothing.
    for (auto theme : allThemeColors())
        if (assetName(theme) == name)
            return color(theme, appearance);
    return std::nullopt;
}

RGBAColor ThemePalette::color(themeColorName name, Appearance appearance) const {
    if (auto it = colors_.find(assetName(name)); it != colors_.end())
        return appearance == Appearance::Dark ? it->second.dark : it->second.light;
    const auto& values = builtIn[static_cast<std::size_t>(name)];
    return *RGBAColor::parse(appearance == Appearance::Dark ? values.dark : values.light);
}

std::optional<RGBAColor> ThemePalette::color(std::string_view name) const {
    return color(name, currentAppearance());
}

RGBAColor ThemePalette::color(themeColorName name) const {
    return color(name, currentAppearance());
}

ThemePalette::Appearance ThemePalette::currentAppearance() {
    const auto provider = AppearanceProvider::installed();
    if (provider && provider->effectiveAppearance() == Appearance::Dark)
        return Appearance::Dark;
    return Appearance::Light;
}
