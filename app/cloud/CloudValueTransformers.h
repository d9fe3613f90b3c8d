#pragma once

#include "app/core/ValueTransformerRegistry.h"

#include <any>

// The value transformers of the cloud screens: the notification list's six and the support
// page's one. Inputs: a text (std::string), a date (AppNotification::Date) or a message list
// (std::vector<AppNotification>); flags come back as bool, texts as std::string, images as
// NamedImage. "No value" is an empty std::any both ways.
namespace CloudValueTransformers {

inline constexpr const char* notificationIconName = "NotificationIconTransformer";
inline constexpr const char* notificationEmptyName = "NotificationEmptyTransformer";
inline constexpr const char* notificationNonEmptyName = "NotificationNonEmptyTransformer";
inline constexpr const char* notificationCloseableName = "NotificationCloseable";
inline constexpr const char* notificationCtaHiddenName = "NotificationCtaHidden";
inline constexpr const char* timeAgoName = "TimeAgoValueTransformer";
inline constexpr const char* supportButtonEnableName = "SupportButtonEnableValueTransformer";

// "accounts", "billing", "marketing", "feedback", "app", "on_boarding": the image
// "NotificationAccounts", ... "NotificationOnBoarding"; any other keyword, or a missing image:
// "NotificationDefault"; no value when that is missing too.
std::any notificationIcon(const std::any& value);
// True for a list with a message; false otherwise (the empty-page placeholder hides then).
std::any notificationEmpty(const std::any& value);
// True for an empty list; false otherwise (the list hides then).
std::any notificationNonEmpty(const std::any& value);
// True for the type "persistant" exactly, and for anything that is not a text (the close
// control hides then).
std::any notificationCloseable(const std::any& value);
// True for an empty title and for anything that is not a text (the button hides then).
std::any notificationCtaHidden(const std::any& value);
// A date as a long date of the application's language, or its word for today, yesterday or
// tomorrow; no value for anything else.
std::any timeAgo(const std::any& value);
// True for a text with something besides white space and line breaks; false otherwise.
std::any supportButtonEnable(const std::any& value);

// Registers the seven under their names, in the order above.
void registerAll(ValueTransformerRegistry& registry);

} // namespace CloudValueTransformers
