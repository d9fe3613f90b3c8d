/*
 * Checks how the palette answers lookups and whether its colours can be read. The first tests
 * cover completeness, the fallback for unusable JSON entries, and the match between the built-in
 * colours and the bundle's. The later ones measure the bundle's colours: hues against two
 * reference colours, and contrast between texts, surfaces and bars. A changed colour therefore has
 * to be changed in both the bundle and the built-in set, and still meet the limits here.
 */
#include "app/core/ThemePalette.h"
#include "app/core/AppearanceProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Appearance = AppearanceProvider::Appearance;

TEST(ThemePalette, TheBundlesPaletteHasEveryThemeColourInBothAppearances) {
    const auto& palette = ThemePalette::shared();
    // Adding or removing a theme colour means changing this count as well.
    ASSERT_EQ(allThemeColors().size(), 17u);
    EXPECT_EQ(assetName(themeColorName::Surface), "Surface");
    EXPECT_EQ(assetName(themeColorName::Warning), "Warning");
    for (auto color : allThemeColors()) {
        SCOPED_TRACE(std::string(assetName(color)));
        // Lookup by asset name can come back empty, unlike lookup by themeColorName, so this is
        // the form that reveals a missing entry.
        const auto light = palette.color(assetName(color), Appearance::Light);
        const auto dark = palette.color(assetName(color), Appearance::Dark);
        ASSERT_TRUE(light && dark);
    }
    // Without this, a palette that ignored the appearance and returned one colour for both would
    // pass the loop above.
    EXPECT_NE(palette.color(themeColorName::Surface, Appearance::Light),
              palette.color(themeColorName::Surface, Appearance::Dark));
    EXPECT_FALSE(palette.color("NoSuchColour", Appearance::Light));
}

TEST(ThemePalette, UnusableEntriesFallBackToTheBuiltInColours) {
    // Three kinds of entry: Surface is usable in full, Card has a light value that is not in hex
    // form, and Extra is no theme colour but can still be looked up by name.
    const auto palette = ThemePalette::fromJson(R"({"colors": {
        "Surface": {"light": "#102030", "dark": "#405060"},
        "Card": {"light": "white", "dark": "#000000"},
        "Extra": {"light": "#11223344", "dark": "#AABBCC"}}})");
    EXPECT_EQ(palette.color(themeColorName::Surface, Appearance::Dark),
              (RGBAColor{0x40, 0x50, 0x60, 255}));
    // The fallback is taken from an empty document, so this holds whatever the built-in colour is.
    EXPECT_EQ(palette.color(themeColorName::Card, Appearance::Light),
              ThemePalette::fromJson("{}").color(themeColorName::Card, Appearance::Light));
    // Eight digits carry the opacity last, here 0x44; six digits, as in Surface above, mean an
    // opacity of 255.
    EXPECT_EQ(palette.color("Extra", Appearance::Light), (RGBAColor{0x11, 0x22, 0x33, 0x44}));
    EXPECT_FALSE(RGBAColor::parse("#12345"));
    EXPECT_FALSE(RGBAColor::parse("#GG0000"));
    // A broken document still gives every theme colour.
    EXPECT_TRUE(ThemePalette::fromJson("not json").color("Warning", Appearance::Dark));
}

TEST(ThemePalette, TheBuiltInColoursAreTheBundlesOwn) {
    // An empty document has no entries, so each colour comes from the built-in set. Equality with
    // the bundle means that losing its palette does not change how the app looks.
    const auto builtIn = ThemePalette::fromJson("{}");
    for (auto color : allThemeColors())
        for (auto appearance : {Appearance::Light, Appearance::Dark})
            EXPECT_EQ(builtIn.color(color, appearance),
                      ThemePalette::shared().color(color, appearance))
                << assetName(color);
}

// Hue in degrees of red, green and blue in 0...1.
double hue(double r, double g, double b) {
    const double high = std::max({r, g, b});
    // Zero for a gray, which has no hue and would lead to a division by zero below; callers must
    // pass colours whose channels differ.
    const double spread = high - std::min({r, g, b});
    // The strongest channel picks the part of the circle, counted in steps of 60 degrees. For
    // (0.173, 0.863, 0.51) green leads: (0.51 - 0.173) / 0.69 + 2 is about 2.488, or 149.3
    // degrees.
    double h = high == r   ? std::fmod((g - b) / spread, 6.0)
               : high == g ? (b - r) / spread + 2
                           : (r - g) / spread + 4;
    h *= 60;
    // fmod keeps the sign, so a red leaning to blue comes out negative: (1.0, 0.09, 0.267) gives
    // about -11.7, which becomes 348.3.
    return h < 0 ? h + 360 : h;
}

double hue(const RGBAColor& c) {
    // Brings channels of 0 to 255 into the range the other overload expects; opacity plays no part
    // in the hue.
    return hue(c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// The good and the bad news ("Connected", its clock, "On", an error line) keep the hues of their
// original colours, (0.173, 0.863, 0.51) and (1.0, 0.09, 0.267), at a lightness that reads as
// small text on every background they are drawn on, in both appearances.
TEST(ThemePalette, TheStatusColoursKeepTheirHuesAndReadOnEveryBackground) {
    const auto& palette = ThemePalette::shared();
    struct Status {
        themeColorName color;
        double hue;
    };
    // The references go through the same hue function as the palette's colours, giving about 149.3
    // and 348.3 degrees.
    for (const Status status : {Status{themeColorName::Favorites, hue(0.173, 0.863, 0.51)},
                                Status{themeColorName::Error, hue(1.0, 0.09, 0.267)}})
        for (auto appearance : {Appearance::Light, Appearance::Dark}) {
            SCOPED_TRACE(std::string(assetName(status.color)) +
                         (appearance == Appearance::Dark ? " dark" : " light"));
            const RGBAColor text = palette.color(status.color, appearance);
            // Only the hue is held, within 3 degrees, so lightness can be tuned for contrast. The
            // comparison does not wrap at 360: the window around 348.3 ends at 351.3, but a
            // reference close to 0 would need wrapping.
            EXPECT_NEAR(hue(text), status.hue, 3.0);
            for (auto background :
                 {themeColorName::Surface, themeColorName::Card, themeColorName::CardTint,
                  themeColorName::ConnectionDetailBackground})
                EXPECT_GE(text.contrastRatio(palette.color(background, appearance)), 4.5)
                    << assetName(background);
        }
}

// Every text colour reads as small text on every surface it is drawn on, in both appearances;
// gray and secondary text stay visibly lighter than the primary text, so the screens keep their
// hierarchy; and the message bars' white text reads on each bar.
TEST(ThemePalette, TextColoursReadOnEverySurfaceBelowThePrimaryText) {
    const auto& palette = ThemePalette::shared();
    for (auto appearance : {Appearance::Light, Appearance::Dark}) {
        // Bound to the loop's appearance, so both colours of a pair come from the same one and
        // light text is never measured on a dark surface.
        const auto c = [&](themeColorName name) { return palette.color(name, appearance); };
        const std::string shade = appearance == Appearance::Dark ? " dark" : " light";
        // Each text is tried on each surface. Darkening or lightening one surface can thus fail
        // several texts at once, and the message names the pair and the appearance.
        for (auto text :
             {themeColorName::Gray, themeColorName::Secondary, themeColorName::Link,
              themeColorName::Favorites, themeColorName::Error, themeColorName::Warning}) {
            for (auto surface :
                 {themeColorName::Surface, themeColorName::Card, themeColorName::CardTint,
                  themeColorName::ConnectionDetailBackground})
                EXPECT_GE(c(text).contrastRatio(c(surface)), 4.5)
                    << assetName(text) << " on " << assetName(surface) << shade;
        }
        // Here two text colours are measured against each other, where a ratio of 1 would mean
        // equal brightness. Together with the 4.5 above, this leaves a quieter text a limited
        // band: moving it away from the surface for legibility brings it closer to the primary
        // text.
        for (auto quieter : {themeColorName::Gray, themeColorName::Secondary})
            for (auto primary : {themeColorName::Primary, themeColorName::OnBackground})
                EXPECT_GE(c(quieter).contrastRatio(c(primary)), 1.9)
                    << assetName(quieter) << " against " << assetName(primary) << shade;
        // One text colour serves all three bars, so a change to OnNotification has to suit red,
        // yellow and green alike.
        for (auto bar : {themeColorName::NotificationBarRed, themeColorName::NotificationBarYellow,
                         themeColorName::NotificationBarGreen})
            EXPECT_GE(c(themeColorName::OnNotification).contrastRatio(c(bar)), 4.5)
                << assetName(bar) << shade;
    }
}
} // namespace
