/*
 * Turns values held in std::any into what the notification list and the support page bind to. Each
 * transformer tests its input with the pointer form of any_cast, so a value of another type gives
 * a fallback instead of an exception. They keep no state between calls; registerAll puts them in
 * the registry under the names from the header.
 */
#include "app/cloud/CloudValueTransformers.h"

#include "app/cloud/AppNotification.h"
#include "app/core/AppPreferences.h"
#include "app/core/ImageCatalog.h"
#include "platform/formatting/DateText.h"
#include "platform/text/Graphemes.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace CloudValueTransformers {

namespace {

// A missing image becomes an empty std::any, which notificationIcon tests with has_value before it
// falls back.
std::any image(std::string_view name) {
    if (auto found = ImageCatalog::imageNamed(name))
        return *found;
    return {};
}

} // namespace

std::any notificationIcon(const std::any& value) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> icons = {{
        {"accounts", "NotificationAccounts"},
        {"billing", "NotificationBilling"},
        {"marketing", "NotificationMarketing"},
        {"feedback", "NotificationFeedback"},
        {"app", "NotificationApp"},
        {"on_boarding", "NotificationOnBoarding"},
    }};
    // The cast matches std::string exactly; a std::any holding a const char* would get the default
    // icon.
    if (const auto* keyword = std::any_cast<std::string>(&value))
        for (const auto& [word, name] : icons)
            if (*keyword == word)
                if (auto found = image(name); found.has_value())
                    return found;
    return image("NotificationDefault");
}

std::any notificationEmpty(const std::any& value) {
    const auto* list = std::any_cast<std::vector<AppNotification>>(&value);
    // The && yields a bool, so the result holds a flag and not the pointer. A list of two messages
    // gives true here and false from notificationNonEmpty; a value that is no list gives false
    // from both.
    return list && !list->empty();
}

std::any notificationNonEmpty(const std::any& value) {
    const auto* list = std::any_cast<std::vector<AppNotification>>(&value);
    return list && list->empty();
}

std::any notificationCloseable(const std::any& value) {
    const auto* type = std::any_cast<std::string>(&value);
    return !type || *type == "persistant";
}

std::any notificationCtaHidden(const std::any& value) {
    const auto* title = std::any_cast<std::string>(&value);
    return !title || title->empty();
}

std::any timeAgo(const std::any& value) {
    const auto* date = std::any_cast<AppNotification::Date>(&value);
    if (!date)
        return {};
    // The language is read on each call, so a changed preference shows the next time the value is
    // transformed.
    std::string text =
        platform::formatting::relativeLongDate(*date, AppPreferences().preferredLanguageCode());
    if (text.empty())
        return {};
    return text;
}

std::any supportButtonEnable(const std::any& value) {
    const auto* text = std::any_cast<std::string>(&value);
    return text && !platform::text::isBlank(*text);
}

void registerAll(ValueTransformerRegistry& registry) {
    registry.setValueTransformer(notificationIcon, notificationIconName);
    registry.setValueTransformer(notificationEmpty, notificationEmptyName);
    registry.setValueTransformer(notificationNonEmpty, notificationNonEmptyName);
    registry.setValueTransformer(notificationCloseable, notificationCloseableName);
    registry.setValueTransformer(notificationCtaHidden, notificationCtaHiddenName);
    registry.setValueTransformer(timeAgo, timeAgoName);
    registry.setValueTransformer(supportButtonEnable, supportButtonEnableName);
}

} // namespace CloudValueTransformers
