#include "app/core/AppearanceProvider.h"
#include "app/core/ThemePalette.h"

#include <gtest/gtest.h>

namespace {

using Appearance = AppearanceProvider::Appearance;

TEST(ThemePalette, TheBundlesPaletteHasEveryThemeColourInBothAppearances) {
    const auto& palette = ThemePalette::shared();
    ASSERT_EQ(allThemeColors().size(), 17u);
    EXPECT_EQ(assetName(themeColorName::Surface), "Surface");
    EXPECT_EQ(assetName(themeColorName::Warning), "Warning");
    for (auto color : allThemeColors()) {
        SCOPED_TRACE(std::string(assetName(color)));
        const auto light = palette.color(assetName(color), Appearance::Light);
        const auto dark = palette.color(assetName(color), Appearance::Dark);
        ASSERT_TRUE(light && dark);
    }
    EXPECT_NE(palette.color(themeColorName::Surface, Appearance::Light),
              palette.color(themeColorName::Surface, Appearance::Dark));
    EXPECT_FALSE(palette.color("NoSuchColour", Appearance::Light));
}

TEST(ThemePalette, UnusableEntriesFallBackToTheBuiltInColours) {
    const auto palette = ThemePalette::fromJson(R"({"colors": {
        "Surface": {"light": "#102030", "dark": "#405060"},
        "Card": {"light": "white", "dark": "#000000"},
        "Extra": {"light": "#11223344", "dark": "#AABBCC"}}})");
    EXPECT_EQ(palette.color(themeColorName::Surface, Appearance::Dark),
              (RGBAColor{0x40, 0x50, 0x60, 255}));
    EXPECT_EQ(palette.color(themeColorName::Card, Appearance::Light),
              ThemePalette::fromJson("{}").color(themeColorName::Card, Appearance::Light));
    EXPECT_EQ(palette.color("Extra", Appearance::Light), (RGBAColor{0x11, 0x22, 0x33, 0x44}));
    EXPECT_FALSE(RGBAColor::parse("#12345"));
    EXPECT_FALSE(RGBAColor::parse("#GG0000"));
    // A broken document still gives every theme colour.
    EXPECT_TRUE(ThemePalette::fromJson("not json").color("Warning", Appearance::Dark));
}

} // namespace
