#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An absolute http or https address as the HTTP client takes it, read by the URL grammar without
// loading libcurl. It never takes more than libcurl takes, and never a host that libcurl or the
// resolver would turn into another one:
//   scheme     "http" or "https", in either case, then "://"
//   user info  optional, before the authority's only '@': unreserved characters, sub-delimiters,
//              ':' and percent escapes
//   host       a name of ASCII letters, digits, '-' and '.' (labels of 1 to 63 characters,
//              253 in all, one trailing dot allowed), an IPv4 address in dotted decimal, or an
//              IPv6 address in brackets as URLs write it (no zone, no future versions)
//   port       optional, 1 to 65535, leading zeros allowed
// Anything from the first '/', '?' or '#' on is the path, query or fragment; no byte of the
// address may be white space or a control character. A name whose last label is a number must
// be a dotted-decimal IPv4 address (libcurl and the resolver read "127.1", "0x7f.1" or
// "2130706433" as 127.0.0.1), and a name that is not ASCII is refused: libcurl converts it with
// rules that map some characters onto '/', '@', ':' or a space.
struct WebAddress {
    // Why the address cannot be used, in a phrase without a line break; nothing when it can.
    std::optional<std::string> problem;
    std::string scheme; // in lower case
    std::string host;   // as written; an IPv6 address without its brackets
    bool ipv6 = false;
    bool hasUserInfo = false;
    std::optional<std::uint16_t> port;

    static WebAddress read(std::string_view url);
};

} // namespace platform
