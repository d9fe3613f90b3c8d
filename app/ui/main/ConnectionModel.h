#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/DateExtensions.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"

#include <functional>
#include <optional>
#include <string>

// The rule that chooses the prompt after a manual disconnect: a draw of 1 to 99 must fall below
// `range`; a connection already rated gets none; the desired-outcome prompt comes first until
// the user once confirmed a good outcome; then the store rating, only while the user has not
// rated and more than four whole weeks have passed since sign-up.
class ConnectionModel {
public:
    enum class PromptChoice { rateOnStore = 0, desiredOutcome = 1, none = 2 };
    // A whole number drawn uniformly from [low, high].
    using RandomDraw = std::function<int(int low, int high)>;

    explicit ConnectionModel(int range = 20, RandomDraw draw = defaultDraw());

    PromptChoice feedbackPrompt(const std::optional<std::string>& connectionId) const;
    // The stored "yyyy-MM-dd" sign-up date (local midnight); nothing when absent or unreadable.
    std::optional<Date> signUpDate() const;
    static std::optional<Date> parseSignUpDate(const std::string& text);
    static RandomDraw uniformDraw();
    // Uniform, unless the run-time settings fix the draw.
    static RandomDraw defaultDraw();

    int range;

private:
    RandomDraw draw_;
    PreservedPreferences preservedPreference_;
    AppPreferences appPreference_;
    User user_;
};
