/*
 * Judges an address in steps, from the scheme through WebAddress's reading to the host, and
 * returns the reason of the first step that fails.
 */
#include "platform/bundle/ServiceAddress.h"

#include "platform/http/WebAddress.h"
#include "platform/text/Ascii.h"

#include <arpa/inet.h>

#include <algorithm>

namespace platform {

std::optional<std::string> ServiceAddress::problem(std::string_view address) {
    if (!address.starts_with("https://") && !address.starts_with("http://"))
        return "not an https address";
    const auto read = WebAddress::read(address);
    if (read.problem)
        return "not a web address the program uses: " + *read.problem;
    if (read.hasUserInfo)
        return "it carries a name or password before the host; give the address alone";
    if (read.scheme == "http" && !isLoopbackHost(read.host))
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
