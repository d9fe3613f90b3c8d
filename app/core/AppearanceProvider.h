#pragma once

#include <memory>
#include <optional>

// Tells which of the two standard appearances, light or dark, the application is shown in. The
// user interface installs its own provider; without one the appearance is light.
class AppearanceProvider {
public:
    enum class Appearance { Light, Dark };

    virtual ~AppearanceProvider() = default;

    // The best match of the application's effective appearance among light and dark, in that
    // order; nothing when neither matches.
    virtual std::optional<Appearance> effectiveAppearance() const = 0;

    // The installed provider, or nullptr.
    static std::shared_ptr<const AppearanceProvider> installed();
    static void install(std::shared_ptr<const AppearanceProvider> provider);
};

// "dark" when the installed provider's best match is dark; "light" in every other case.
const char* currentThemeName();
