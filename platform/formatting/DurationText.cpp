/*
 * Splits a span into minutes and seconds and lets ICU word them as one list. The numbers are
 * settled first; one ICU status then runs through the locale, the format, the units and the text,
 * and a failure at any check gives nothing.
 */
#include "platform/formatting/DurationText.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <cmath>
#include <vector>

namespace platform::formatting {

std::optional<std::string> minutesAndSeconds(double seconds, const std::string& languageTag) {
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // Rounding comes before the split, so 59.6 becomes 60 and then 1 minute, 0 seconds; rounding
    // the rest afterwards could give 60 seconds.
    const double whole = std::round(seconds);
    const double minutes = std::floor(whole / 60);
    const double rest = whole - minutes * 60;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(languageTag, status);
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<icu::Measure> measures;
    if (minutes > 0)
        measures.emplace_back(icu::Formattable(minutes), icu::MeasureUnit::createMinute(status),
                              status);
    // Added even at zero, so the list is never empty: 0.2 reads as zero seconds.
    measures.emplace_back(icu::Formattable(rest), icu::MeasureUnit::createSecond(status), status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position,
                          status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace platform::formatting
