// Loaded into the helper daemon with LD_PRELOAD: every question about a network link sent over
// rtnetlink (RTM_GETLINK) fails with EACCES, as in a sandbox that forbids it. Routes and every
// other question are asked as usual.
#include <cerrno>
#include <dlfcn.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

extern "C" ssize_t sendto(int fd, const void* buffer, size_t size, int flags,
                          const sockaddr* address, socklen_t addressSize) {
    using Send = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "sendto"));
    int protocol = -1;
    socklen_t length = sizeof protocol;
    if (size >= sizeof(nlmsghdr) &&
        ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 &&
        protocol == NETLINK_ROUTE &&
        static_cast<const nlmsghdr*>(buffer)->nlmsg_type == RTM_GETLINK) {
        errno = EACCES;
        return -1;
    }
    return next(fd, buffer, size, flags, address, addressSize);
}
