#pragma once

#include <optional>
#include <string>
#include <string_view>

// Adds the application's common query items to a web address, after any it already has:
// "version" and "utm_campaign" (the bundle's version text), "platform" = "mac",
// "utm_medium" = "apps", "utm_source" = "mac", "theme" (currentThemeName) and "locale" (the
// preferred language code of the app settings over the standard defaults). Existing items are
// kept as they are; host, path and fragment are untouched. Nothing when the address is not an
// absolute URL (see URLComponents::parse).
std::optional<std::string> appendLinkParameters(std::string_view url);
