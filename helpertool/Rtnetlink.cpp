/*
 * Builds and sends one rtnetlink request and picks its answer out of what the kernel returns.
 * Callers append attributes with addAttribute, which keeps nlmsg_len current, and then pass the
 * request to ask. Each question gets its own socket, closed on return, so no state is shared
 * between calls.
 */
#include "helpertool/Rtnetlink.h"

#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace Rtnetlink {

// The length without padding goes into rta_len, while nlmsg_len grows by the padded size. With 5
// bytes of data on a 32-byte request, rta_len is 9 and nlmsg_len becomes 44, so the next attribute
// starts aligned.
void addAttribute(nlmsghdr& request, unsigned short type, const void* data, std::size_t size) {
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                NLMSG_ALIGN(request.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
    request.nlmsg_len = NLMSG_ALIGN(request.nlmsg_len) + RTA_ALIGN(RTA_LENGTH(size));
}

std::optional<Answer> ask(nlmsghdr& request, std::uint16_t answerType, std::string& problem) {
    // This overwrites flags the caller set, so the request asks for neither a dump nor an
    // acknowledgement.
    request.nlmsg_flags = NLM_F_REQUEST;
    request.nlmsg_seq = 1;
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
    if (::sendto(socket.get(), &request, request.nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        problem = std::string("the kernel cannot be asked: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Larger than any one answer: a link's carries its statistics and more.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // A receive that times out after the one second also ends here, with -1.
        if (received <= 0) {
            problem = "no answer from the kernel";
            return std::nullopt;
        }
        int left = int(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != request.nlmsg_seq)
                continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                if (error->error == 0)
                    continue; // an acknowledgement
                // The kernel sends errno values negated: -19 (ENODEV) is returned as 19. This
                // still counts as an answer, so `problem` stays untouched.
                return Answer{error->error < 0 ? -error->error : error->error, {}};
            }
            if (message->nlmsg_type != answerType)
                continue;
            const char* start = reinterpret_cast<const char*>(message);
            // The message is copied because the buffer ends with this call.
            return Answer{0, std::vector<char>(start, start + message->nlmsg_len)};
        }
    }
}

} // namespace Rtnetlink
