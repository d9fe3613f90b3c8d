/*
 * Asks the kernel for its route to one address and reduces the reply to a kind and an interface
 * name. The text is parsed into raw bytes, wrapped in an RTM_GETROUTE message and sent through
 * Rtnetlink, and the answer's attributes are then walked. A failure at any of these stages returns
 * nothing and leaves the reason in `problem`.
 */
#include "helpertool/ServerRoute.h"

#include "helpertool/Rtnetlink.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace {

ServerRoute::Kind kindOf(unsigned char type) {
    switch (type) {
    case RTN_UNICAST:
        return ServerRoute::Kind::unicast;
    case RTN_LOCAL:
        return ServerRoute::Kind::local;
    case RTN_BROADCAST:
        return ServerRoute::Kind::broadcast;
    case RTN_MULTICAST:
        return ServerRoute::Kind::multicast;
    default:
        return ServerRoute::Kind::other;
    }
}

} // namespace

std::optional<ServerRoute> ServerRoute::to(const std::string& address, std::string& problem) {
    struct {
        nlmsghdr header;
        rtmsg route;
        // Room for the one attribute added below: RTA_DST takes at most 20 bytes, 4 of header and
        // 16 of IPv6 address.
        char attributes[64];
    } request{};
    unsigned char bytes[16];
    int length = 0;
    if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        request.route.rtm_family = AF_INET;
        length = 4;
    } else if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        request.route.rtm_family = AF_INET6;
        length = 16;
    } else {
        problem = address + " is not an address";
        return std::nullopt;
    }
    // The prefix length counts bits, so 4 bytes give 32 and 16 give 128: the question is about a
    // single host, not a network.
    request.route.rtm_dst_len = static_cast<unsigned char>(length * 8);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    Rtnetlink::addAttribute(request.header, RTA_DST, bytes, std::size_t(length));

    auto answer = Rtnetlink::ask(request.header, RTM_NEWROUTE, problem);
    if (!answer)
        return std::nullopt;
    // An error number in the answer is the kernel's own refusal, unlike the missing answer above,
    // for which `problem` was passed to `ask`.
    if (answer->error) {
        problem = "no route to " + address + ": " + std::strerror(answer->error);
        return std::nullopt;
    }
    auto* message = reinterpret_cast<nlmsghdr*>(answer->message.data());
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
    ServerRoute result;
    result.kind = kindOf(route->rtm_type);
    int attributesLength = int(RTM_PAYLOAD(message));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLength);
         attribute = RTA_NEXT(attribute, attributesLength)) {
        // The kernel names the interface by index. If the index no longer resolves to a name,
        // `interface` stays empty and the route is still returned.
        char name[IF_NAMESIZE];
        if (attribute->rta_type == RTA_OIF &&
            ::if_indextoname(*static_cast<const unsigned*>(RTA_DATA(attribute)), name))
            result.interface = name;
    }
    return result;
}
