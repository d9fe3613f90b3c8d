/*
 * Installs providers that report a fixed appearance, or none, and checks that isDarkAppearance is
 * true for Dark and false for Light, for a provider without an answer and for no provider.
 */
#include "app/core/AppearanceProvider.h"
#include "app/core/ThemePalette.h"
#include "app/ui/main/Appearance.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Appearance = AppearanceProvider::Appearance;

class FixedAppearance final : public AppearanceProvider {
public:
    explicit FixedAppearance(std::optional<Appearance> value) : value_(value) {}
    std::optional<Appearance> effectiveAppearance() const override { return value_; }

private:
    std::optional<Appearance> value_;
};

TEST(Appearance, DarkOnlyWhenTheBestMatchIsDark) {
    // The provider is global to the process, so the test clears it first and again at the end to
    // keep its choice from reaching other tests.
    AppearanceProvider::install(nullptr);
    EXPECT_FALSE(isDarkAppearance());
    AppearanceProvider::install(std::make_shared<FixedAppearance>(Appearance::Dark));
    EXPECT_TRUE(isDarkAppearance());
    EXPECT_EQ(ThemePalette::currentAppearance(), Appearance::Dark);
    AppearanceProvider::install(std::make_shared<FixedAppearance>(Appearance::Light));
    EXPECT_FALSE(isDarkAppearance());
    AppearanceProvider::install(std::make_shared<FixedAppearance>(std::nullopt));
    EXPECT_FALSE(isDarkAppearance());
    AppearanceProvider::install(nullptr);
}

} // namespace
