/*
 * Parses the address, appends seven query items in a fixed order and puts the text together again.
 * An address that does not parse ends the call before a value is gathered.
 */
#include "app/core/LinkDecoration.h"

#include "app/core/AppPreferences.h"
#include "app/core/AppearanceProvider.h"
#include "app/core/URLComponents.h"
#include "platform/bundle/Bundle.h"

std::optional<std::string> appendLinkParameters(std::string_view url) {
    auto components = URLComponents::parse(url);
    if (!components)
        return std::nullopt;
    // Read once because two of the items carry it.
    const std::string version = platform::Bundle::main()->versionString();
    const std::pair<const char*, std::string> items[] = {
        {"version", version},
        {"platform", "mac"},
        {"utm_medium", "apps"},
        {"utm_source", "mac"},
        {"utm_campaign", version},
        {"theme", currentThemeName()},
        {"locale", AppPreferences().preferredLanguageCode()},
    };
    for (const auto& [name, value] : items)
        components->appendQueryItem({name, value});
    return components->string();
}
