/*
 * Turns a point in time into the text of its day by handing each step to ICU: the tag becomes a
 * locale, the locale a format, and the format fills a UTF-16 string that leaves as UTF-8. An
 * unreadable tag or a missing format ends the work early with empty text.
 */
#include "platform/formatting/DateText.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/udisplaycontext.h>

#include <memory>

namespace platform::formatting {

std::string relativeLongDate(std::chrono::system_clock::time_point date,
                             const std::string& languageTag, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(languageTag, status);
    if (U_FAILURE(status))
        return {};
    const auto style =
        static_cast<icu::DateFormat::EStyle>(icu::DateFormat::kLong | icu::DateFormat::kRelative);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(style, locale));
    if (!format)
        return {};
    // The format takes ownership of the zone, which also decides on which day the moment falls.
    if (!timeZone.empty())
        format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    format->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
    status = U_ZERO_ERROR; // a format without the context still formats
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace platform::formatting
