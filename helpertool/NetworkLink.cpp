/*
 * Sorts a network interface, given by name, into none, Ethernet or tunnel by asking the kernel
 * over rtnetlink. The framing type decides first; only a link with Ethernet framing has its driver
 * looked up, since some tunnels look like Ethernet by type. An empty result means the question
 * could not be settled, which differs from an interface that does not exist.
 */
#include "helpertool/NetworkLink.h"

#include "helpertool/Rtnetlink.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string_view>

namespace NetworkLink {

namespace {

// Link types with Ethernet framing: Ethernet itself and the wireless ones.
bool ethernetFramed(unsigned short type) {
    return type == ARPHRD_ETHER || type == ARPHRD_IEEE802 || type == ARPHRD_IEEE80211 ||
           type == ARPHRD_IEEE80211_PRISM || type == ARPHRD_IEEE80211_RADIOTAP;
}

// Drivers of tunnels that carry Ethernet frames (tap devices are the tun driver's).
bool ethernetTunnel(std::string_view driver) {
    constexpr std::array<std::string_view, 7> tunnels = {"tun",    "gretap", "ip6gretap", "vxlan",
                                                         "geneve", "erspan", "ip6erspan"};
    for (const auto tunnel : tunnels) {
        if (driver == tunnel)
            return true;
    }
    return false;
}

// The link's driver ("veth", "tun", ...; empty for a plain device) from its link information.
std::string driverOf(rtattr* linkInfo) {
    // The link information is itself a list of attributes, walked within its own payload; RTA_NEXT
    // lowers the remaining length that RTA_OK tests.
    int length = int(RTA_PAYLOAD(linkInfo));
    for (auto* attribute = static_cast<rtattr*>(RTA_DATA(linkInfo)); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        // The length is bounded by the payload and leaves out a closing NUL, which would otherwise
        // make the comparison with "tun" fail.
        if (attribute->rta_type == IFLA_INFO_KIND)
            return std::string(
                static_cast<const char*>(RTA_DATA(attribute)),
                ::strnlen(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute)));
    }
    return {};
}

} // namespace

std::optional<Kind> of(const std::string& name, std::string& problem) {
    // IF_NAMESIZE counts the closing NUL, so a name of 16 characters or more can belong to no
    // interface. The limit also keeps the name attribute within the 64 bytes reserved below.
    if (name.empty() || name.size() >= IF_NAMESIZE)
        return Kind::none;
    struct {
        nlmsghdr header;
        ifinfomsg link;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.link.ifi_family = AF_UNSPEC;
    Rtnetlink::addAttribute(request.header, IFLA_IFNAME, name.c_str(), name.size() + 1);

    auto answer = Rtnetlink::ask(request.header, RTM_NEWLINK, problem);
    if (!answer)
        return std::nullopt;
    // A missing interface is a valid answer and not a failure, so it is told apart before the
    // other errors.
    if (answer->error == ENODEV)
        return Kind::none;
    if (answer->error) {
        problem = std::string("the kernel answered: ") + std::strerror(answer->error);
        return std::nullopt;
    }
    auto* message = reinterpret_cast<nlmsghdr*>(answer->message.data());
    auto* link = static_cast<ifinfomsg*>(NLMSG_DATA(message));
    // Any link without Ethernet framing counts as a tunnel, the loopback interface included.
    if (!ethernetFramed(link->ifi_type))
        return Kind::tunnel;
    int length = int(IFLA_PAYLOAD(message));
    for (auto* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_LINKINFO && ethernetTunnel(driverOf(attribute)))
            return Kind::tunnel;
    }
    // Also reached when no driver is given, as for a plain network card, or when it is not in the
    // list, such as "veth".
    return Kind::ethernet;
}

} // namespace NetworkLink
