#include "platform/bundle/ServiceAddress.h"

#include "platform/text/Ascii.h"

#include <arpa/inet.h>

#include <algorithm>

namespace platform {

namespace {

bool isPrintable(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
}

// The host of an authority "host[:port]" (IPv6 in brackets); nothing for user information, a
// port that is not a number, or an empty host.
std::optional<std::string> hostOf(std::string_view authority) {
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::string(host);
}

} // namespace

std::optional<std::string> ServiceAddress::problem(std::string_view address) {
    constexpr std::string_view https = "https://";
    constexpr std::string_view http = "http://";
    if (!isPrintable(address))
        return "not a web address (it holds blanks or control characters)";
    const bool secure = address.starts_with(https);
    if (!secure && !address.starts_with(http))
        return "not an https address";
    const auto rest = address.substr(secure ? https.size() : http.size());
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    const auto host = hostOf(authority);
    if (!host)
        return "not a web address with a host";
    if (!secure && !isLoopbackHost(*host))
        return "plain http is used only to this computer (127.0.0.1, ::1 or localhost); "
               "other hosts need https";
    return std::nullopt;
}

bool ServiceAddress::isLoopbackHost(std::string_view host) {
    std::string name(host);
    std::transform(name.begin(), name.end(), name.begin(), text::asciiLowercase);
    if (name == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace platform
