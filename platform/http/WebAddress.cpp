/*
 * Splits a URL into scheme, user information, host and port, and refuses it with a phrase in
 * `problem` at the first rule it breaks. read() works from left to right: it checks every byte,
 * takes the scheme, cuts the authority off from the path, query or fragment, and then takes user
 * information, host and port out of that. Hosts in brackets go to inet_pton, other hosts to
 * nameProblem(), and both paths end in readPort(). Parts read before a refusal stay filled in, so
 * `problem` alone tells whether the address can be used.
 */
#include "platform/http/WebAddress.h"

#include "platform/text/Ascii.h"

#include <algorithm>
#include <arpa/inet.h>
#include <iterator>

namespace platform {

namespace {

// Counted without the one trailing dot, which nameProblem() drops first.
constexpr std::size_t longestName = 253;
constexpr std::size_t longestLabel = 63;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

bool isHexDigit(char c) {
    return text::asciiHexValue(c) >= 0;
}

// An address as inet_pton reads it: IPv4 as four numbers from 0 to 255 without leading zeros,
// IPv6 as URLs write it (without brackets, zone or version).
bool isAddress(int family, std::string_view text) {
    // inet_pton reads up to the first NUL, so "::1" followed by a NUL and more text would pass as
    // "::1".
    if (text.find('\0') != std::string_view::npos)
        return false;
    in6_addr parsed{};
    return ::inet_pton(family, std::string(text).c_str(), &parsed) == 1;
}

bool isDottedDecimal(std::string_view text) {
    return isAddress(AF_INET, text);
}

// Unreserved characters, sub-delimiters, ':' and percent escapes.
bool isUserInfo(std::string_view text) {
    constexpr std::string_view others = "-._~!$&'()*+,;=:";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the '%' is at 1, and 1 + 2 reaches
            // the size, 3, so it is refused before text[i + 2] is read.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isLetterOrDigit(c) && others.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Whether the label is a number as libcurl and inet_aton read one: decimal, octal or "0x" hex.
bool isNumber(std::string_view label) {
    // A bare "0x" counts as a number too, since allOf() holds for empty text.
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return allOf(label.substr(2), isHexDigit);
    return !label.empty() && allOf(label, isDigit);
}

std::optional<std::string> nameProblem(std::string_view host) {
    // Tested ahead of the general character check so that such a host gets its own advice. The
    // cast matters where char is signed: bytes from 0x80 up would be negative there.
    if (std::any_of(host.begin(), host.end(), [](char c) { return (unsigned char)c >= 0x80; }))
        return "its host is not ASCII; international names are not converted, so write the name "
               "in its ASCII form (\"xn--\")";
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return isLetterOrDigit(c) || c == '-' || c == '.'; }))
        return "its host holds a character other than letters, digits, '-' and '.'";
    std::string_view name = host;
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);
    if (name.size() > longestName)
        return "its host is longer than a DNS name may be (253 characters)";
    std::string_view last;
    // Running while start equals the size gives a final dot its empty label: "a." yields "a" and
    // then "", which is refused. After the loop `last` holds the last label.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        last = name.substr(start, end - start);
        if (last.empty())
            return "its host has an empty label";
        if (last.size() > longestLabel)
            return "its host has a label longer than DNS allows (63 characters)";
        start = end + 1;
    }
    if (isNumber(last) && (name.size() != host.size() || !isDottedDecimal(name)))
        return "its host ends in a number but is not an IPv4 address in dotted decimal";
    return std::nullopt;
}

// The port after the host's ':' (empty: none); false unless it is a number from 1 to 65535.
bool readPort(std::string_view text, std::optional<std::uint16_t>& port) {
    if (text.empty())
        return true;
    if (!allOf(text, isDigit))
        return false;
    // Leading zeros go first so that the length check counts only the digits that matter: "00080"
    // becomes "80". All zeros leave nothing, which is refused, and a limit of five digits keeps
    // std::stoul from overflowing.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    if (text.empty() || text.size() > 5)
        return false;
    const unsigned long value = std::stoul(std::string(text));
    if (value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

WebAddress WebAddress::read(std::string_view url) {
    WebAddress address;
    const auto fail = [&address](std::string why) {
        address.problem = std::move(why);
        return address;
    };
    // libcurl reads the address as a C string: after a NUL it would send somewhere else.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return (unsigned char)c <= ' ' || c == 0x7f; }))
        return fail("it holds blanks or control characters");
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return fail("not an http or https address");
    std::transform(url.begin(), url.begin() + schemeEnd, std::back_inserter(address.scheme),
                   text::asciiLowercase);
    if (address.scheme != "http" && address.scheme != "https")
        return fail("not an http or https address");
    const auto rest = url.substr(schemeEnd + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information ends at the only '@': with two, readers disagree on where the host begins.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos)
            return fail("it has more than one '@'");
        if (!isUserInfo(authority.substr(0, at)))
            return fail("its user information holds a character a URL does not allow there");
        address.hasUserInfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !isAddress(AF_INET6, authority.substr(1, close - 1)))
            return fail("its host in brackets is not an IPv6 address");
        address.host = authority.substr(1, close - 1);
        address.ipv6 = true;
        const auto after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return fail("its host in brackets is followed by something other than a port");
        port = after.empty() ? after : after.substr(1);
    } else {
        // An IPv6 address without brackets is refused: "fe80::1" splits into the host "fe80" and
        // the port ":1", which readPort() does not take.
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
        address.host = authority.substr(0, colon);
        if (address.host.empty())
            return fail("it has no host");
        if (auto why = nameProblem(address.host))
            return fail(std::move(*why));
    }
    if (!readPort(port, address.port))
        return fail("its port is not a number from 1 to 65535");
    return address;
}

} // namespace platform
