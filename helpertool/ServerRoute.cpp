#include "helpertool/ServerRoute.h"

#include "platform/posix/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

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
    request.route.rtm_dst_len = static_cast<unsigned char>(length * 8);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    auto* destination = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request.header) +
                                                  NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    std::memcpy(RTA_DATA(destination), bytes, std::size_t(length));
    request.header.nlmsg_len =
        NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(RTA_LENGTH(length));

    const platform::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket) {
        problem = std::string("no route socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The kernel answers at once; the limit is only against the unforeseen.
    timeval timeout{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, request.header.nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        problem = std::string("the route cannot be asked for: ") + std::strerror(errno);
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0) {
            problem = "no answer about the route";
            return std::nullopt;
        }
        int left = int(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq)
                continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                problem = std::string("no route to ") + address + ": " +
                          std::strerror(error->error < 0 ? -error->error : error->error);
                return std::nullopt;
            }
            if (message->nlmsg_type != RTM_NEWROUTE)
                continue;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
            ServerRoute result;
            result.kind = kindOf(route->rtm_type);
            int attributesLength = int(RTM_PAYLOAD(message));
            for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLength);
                 attribute = RTA_NEXT(attribute, attributesLength)) {
                char name[IF_NAMESIZE];
                if (attribute->rta_type == RTA_OIF &&
                    ::if_indextoname(*static_cast<const unsigned*>(RTA_DATA(attribute)), name))
                    result.interface = name;
            }
            return result;
        }
    }
}
