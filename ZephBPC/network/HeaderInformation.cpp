/*
 * Builds the record of a document's headers from three sources: reply headers, file attributes and
 * the record's own JSON. Header dates go through a small hand-written parser, which consumes the
 * text from the front and gives up at the first piece that does not fit. File dates come from
 * statx, and JSON dates are seconds as a floating-point number. All of them end as system clock
 * time points, and a source that lacks a value leaves its field absent. There is no shared mutable
 * state.
 */
#include "ZephBPC/network/HeaderInformation.h"
#include "ZephBPC/network/WireModelCoding.h"
#include "platform/http/HttpHeaders.h"
#include "platform/text/Ascii.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

namespace zephbpc {

namespace {

using Date = HeaderInformation::Date;

constexpr std::array<std::string_view, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ASCII only, so that no locale plays a part.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads from the front of a text, one piece at a time.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool literal(std::string_view piece) {
        if (!text_.starts_with(piece))
            return false;
        text_.remove_prefix(piece.size());
        return true;
    }

    // A number of `minDigits` to `maxDigits` decimal digits.
    std::optional<int> number(std::size_t minDigits, std::size_t maxDigits) {
        std::size_t n = 0;
        int value = 0;
        // Stops at maxDigits even when more digits follow: with a maximum of 2, "123" gives 12 and
        // leaves "3", on which the caller's next literal fails. Callers ask for at most 4 digits,
        // so the int cannot overflow.
        while (n < maxDigits && n < text_.size() && isDigit(text_[n]))
            value = value * 10 + (text_[n++] - '0');
        if (n < minDigits)
            return std::nullopt;
        text_.remove_prefix(n);
        return value;
    }

    // The index of the three-letter name in `names`.
    template <std::size_t N> std::optional<int> name(const std::array<std::string_view, N>& names) {
        if (text_.size() < 3)
            return std::nullopt;
        for (std::size_t i = 0; i < N; ++i)
            if (platform::text::equalsIgnoringAsciiCase(text_.substr(0, 3), names[i])) {
                text_.remove_prefix(3);
                return int(i);
            }
        return std::nullopt;
    }

    std::string_view rest() const { return text_; }

private:
    std::string_view text_;
};

// The zone's offset from UTC in minutes: "GMT", "UTC" or "+hhmm" / "-hhmm".
std::optional<int> zoneOffsetMinutes(std::string_view zone) {
    if (zone == "GMT" || zone == "UTC")
        return 0;
    // The exact length also rejects trailing text, because the caller passes everything left after
    // the time.
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-'))
        return std::nullopt;
    Scanner digits(zone.substr(1));
    const auto hours = digits.number(2, 2);
    const auto minutes = digits.number(2, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    // "+0530" gives 5 * 60 + 30 = 330, and "-0800" gives -480.
    const int offset = *hours * 60 + *minutes;
    return zone[0] == '-' ? -offset : offset;
}

// The nanoseconds count forward from the whole second, also before 1970: -1 s and 500000000 ns is
// half a second before the epoch.
Date fromTimespec(const statx_timestamp& t) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(t.tv_sec) +
                                                           std::chrono::nanoseconds(t.tv_nsec)));
}

double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

std::optional<Date> dateFromSeconds(std::optional<double> seconds) {
    if (!seconds)
        return std::nullopt;
    // A date counts nanoseconds: it reaches about 292 years either way of 1970.
    constexpr double limit = 9e9;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // check must precede the cast, as converting an out-of-range floating-point value to an
    // integer is undefined.
    if (!(*seconds > -limit && *seconds < limit))
        throw platform::json::DecodeError({}, "date out of range");
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(*seconds)));
}

} // namespace

std::optional<Date> HeaderInformation::parseHttpDate(std::string_view text) {
    using namespace std::chrono;
    Scanner s(text);
    // The weekday must be a known name, but it is not compared with the day the date falls on.
    if (!s.name(weekdays) || !s.literal(", "))
        return std::nullopt;
    const auto dayOfMonth = s.number(1, 2);
    if (!dayOfMonth || !s.literal(" "))
        return std::nullopt;
    const auto monthIndex = s.name(months);
    if (!monthIndex || !s.literal(" "))
        return std::nullopt;
    const auto yearNumber = s.number(4, 4);
    if (!yearNumber || !s.literal(" "))
        return std::nullopt;
    const auto hh = s.number(2, 2);
    if (!hh || !s.literal(":"))
        return std::nullopt;
    const auto mm = s.number(2, 2);
    if (!mm || !s.literal(":"))
        return std::nullopt;
    const auto ss = s.number(2, 2);
    if (!ss || !s.literal(" "))
        return std::nullopt;
    const auto offset = zoneOffsetMinutes(s.rest());
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
    if (!offset || *hh > 23 || *mm > 59 || *ss > 60)
        return std::nullopt;
    // The name index counts from 0 and the calendar month from 1, so "Jan" at index 0 becomes
    // month 1.
    const year_month_day ymd{year{*yearNumber}, month{unsigned(*monthIndex + 1)},
                             day{unsigned(*dayOfMonth)}};
    // Rejects days the month does not have, such as 30 February, or 29 February outside a leap
    // year.
    if (!ymd.ok())
        return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00:00 "+0200" is 10:00:00 UTC. The sum stays in
    // whole seconds, so the range test below runs before the narrower nanosecond count could
    // overflow.
    const sys_seconds moment =
        sys_days(ymd) + hours(*hh) + minutes(*mm) + seconds(*ss) - minutes(*offset);
    // A date counts nanoseconds: it reaches from 21 September 1677 to 11 April 2262.
    if (moment < ceil<seconds>(Date::min()) || moment > floor<seconds>(Date::max()))
        return std::nullopt;
    return time_point_cast<Date::duration>(moment);
}

std::shared_ptr<HeaderInformation>
HeaderInformation::fromHeaders(const platform::HttpHeaders& headers) {
    auto record = std::make_shared<HeaderInformation>();
    record->acceptRanges = headers.value("Accept-Ranges");
    // A new record starts with length 0, which would read as a known size, so it is cleared.
    record->contentLength.reset();
    record->contentType = headers.value("Content-Type");
    const auto date = headers.value("Date");
    record->date = date ? parseHttpDate(*date) : std::nullopt;
    record->etag = headers.value("Etag");
    const auto lastModified = headers.value("Last-Modified");
    record->lastModified = lastModified ? parseHttpDate(*lastModified) : std::nullopt;
    record->server = headers.value("Server");
    return record;
}

std::shared_ptr<HeaderInformation>
HeaderInformation::fromFileAttributes(const FileAttributes& attributes) {
    auto record = std::make_shared<HeaderInformation>();
    // Copied even when absent, replacing the default 0, so an unknown size is not taken for an
    // empty file.
    record->contentLength = attributes.size;
    record->date = attributes.creationDate;
    record->lastModified = attributes.modificationDate;
    return record;
}

std::optional<HeaderInformation::FileAttributes>
HeaderInformation::FileAttributes::ofFile(const std::filesystem::path& path) {
    struct statx info {};
    // Any failure of the call, not just a missing file, gives nothing. With flags 0 a symbolic
    // link is followed to its target.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
        return std::nullopt;
    FileAttributes attributes;
    // The returned mask tells which fields the file system filled in; a field without its bit must
    // not be read as a real value.
    if (info.stx_mask & STATX_SIZE)
        attributes.size = std::int64_t(info.stx_size);
    if (info.stx_mask & STATX_BTIME)
        attributes.creationDate = fromTimespec(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        attributes.modificationDate = fromTimespec(info.stx_mtime);
    return attributes;
}

std::shared_ptr<HeaderInformation> HeaderInformation::fromJson(const nlohmann::json& json) {
    using namespace platform::json;
    wire::requireObject(json);
    auto record = std::make_shared<HeaderInformation>();
    record->acceptRanges = optString(json, "Accept-Ranges");
    record->contentLength = optInt64(json, "Content-Length");
    record->contentType = optString(json, "Content-Type");
    // A number outside the range of a date throws here, unlike an unreadable date in a header,
    // which just leaves the field absent.
    record->date = dateFromSeconds(optDouble(json, "Date"));
    record->etag = optString(json, "Etag");
    record->lastModified = dateFromSeconds(optDouble(json, "Last-Modified"));
    record->server = optString(json, "Server");
    return record;
}

nlohmann::json HeaderInformation::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    wire::Encoder encode(json);
    encode("Accept-Ranges", acceptRanges);
    encode("Content-Length", contentLength);
    encode("Content-Type", contentType);
    // Written as a double, which near 1.7e9 seconds resolves about 0.24 microseconds, so a file
    // date may not survive a round trip to the nanosecond.
    if (date)
        json["Date"] = secondsSince1970(*date);
    encode("Etag", etag);
    if (lastModified)
        json["Last-Modified"] = secondsSince1970(*lastModified);
    encode("Server", server);
    return json;
}

} // namespace zephbpc
