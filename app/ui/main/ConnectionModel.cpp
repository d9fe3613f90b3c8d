/*
 * Chooses a feedback prompt by running ordered checks, from an injectable random draw to the
 * stored sign-up date, and stopping at the first that settles the answer.
 */
#include "app/ui/main/ConnectionModel.h"

#include "platform/bundle/RuntimeSettings.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <random>

ConnectionModel::ConnectionModel(int range, RandomDraw draw)
    : range(range), draw_(std::move(draw)) {}

ConnectionModel::RandomDraw ConnectionModel::uniformDraw() {
    return [](int low, int high) {
        static thread_local std::mt19937 engine{std::random_device{}()};
        return std::uniform_int_distribution<int>(low, high)(engine);
    };
}

// A fixed draw is clamped into the requested bounds, so 150 becomes 99 for the call draw_(1, 99).
ConnectionModel::RandomDraw ConnectionModel::defaultDraw() {
    if (const auto fixed = platform::RuntimeSettings().feedbackDraw())
        return [number = *fixed](int low, int high) { return std::clamp(number, low, high); };
    return uniformDraw();
}

ConnectionModel::PromptChoice
ConnectionModel::feedbackPrompt(const std::optional<std::string>& connectionId) const {
    // With range 20 the draws 1 to 19 pass, 19 in 99 or about 19%; a range of 1 or less never
    // prompts.
    if (draw_(1, 99) >= range)
        return PromptChoice::none;
    const auto rated = appPreference_.lastFeedbackConnectionId();
    // Two empty optionals compare equal, so the first test keeps a missing id from counting as
    // already rated.
    if (rated && rated == connectionId)
        return PromptChoice::none;
    if (!preservedPreference_.desiredOutcomeAchieved())
        return PromptChoice::desiredOutcome;
    if (preservedPreference_.ratedOnStore())
        return PromptChoice::none;
    const auto signUp = signUpDate();
    if (!signUp)
        return PromptChoice::none;
    return weekOfMonth(*signUp) > 4 ? PromptChoice::rateOnStore : PromptChoice::none;
}

std::optional<Date> ConnectionModel::signUpDate() const {
    return parseSignUpDate(user_.signUpDate());
}

// Text that does not match the format, or names a day such as 30 February, gives an invalid QDate
// and so no value.
std::optional<Date> ConnectionModel::parseSignUpDate(const std::string& text) {
    const QDate date =
        QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return Date(std::chrono::milliseconds(date.startOfDay().toMSecsSinceEpoch()));
}
