/*
 * Creates a throwaway network namespace by running the ip tool and gives tests two ways into it.
 * Programs enter through an "ip netns exec" prefix, while sockets are opened by a short-lived
 * thread that joins the namespace itself. Both find it by the generated name, which lasts until
 * the destructor deletes it.
 */
#include "tests/helpertool/support/NetworkNamespace.h"

#include "platform/posix/Process.h"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace helpertest {

namespace {

bool succeeds(const std::vector<std::string>& argv, const std::string& input = {}) {
    platform::ProcessOptions options;
    options.standardInput = input;
    return platform::runProcess(argv, options).exitStatus == 0;
}

} // namespace

NetworkNamespace::NetworkNamespace(const std::string& role) {
    static std::atomic<int> counter{0};
    // The pid keeps apart test processes running at once, the counter the objects within one: role
    // "client" in process 4321 gives velmora-client-4321-0, then velmora-client-4321-1.
    name_ = "velmora-" + role + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ok_ = succeeds({ip, "netns", "add", name_}) &&
          succeeds({ip, "-n", name_, "link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() {
    succeeds({ip, "netns", "del", name_});
}

std::vector<std::string> NetworkNamespace::inside(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {ip, "netns", "exec", name_});
    return argv;
}

bool NetworkNamespace::run(std::vector<std::string> argv, const std::string& input) const {
    return succeeds(inside(std::move(argv)), input);
}

// The exit status is not looked at, so a program that fails yields whatever it printed before.
std::string NetworkNamespace::output(std::vector<std::string> argv) const {
    return platform::runProcess(inside(std::move(argv))).standardOutput;
}

platform::UniqueFd NetworkNamespace::udpSocket(const char* address, std::uint16_t port) const {
    return socketInside(SOCK_DGRAM, 0, address, port);
}

platform::UniqueFd NetworkNamespace::espSocket(const char* address) const {
    return socketInside(SOCK_RAW, IPPROTO_ESP, address, 0);
}

platform::UniqueFd NetworkNamespace::socketInside(int type, int protocol, const char* address,
                                                  std::uint16_t port) const {
    int fd = -1;
    // On a thread of its own, which enters the namespace; the socket stays in it.
    std::thread([&] {
        const platform::UniqueFd namespaceFd(
            ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC));
        // setns moves only the calling thread, so the test's other threads keep their own network.
        // The join below makes it sound to capture locals by reference and to read fd afterwards.
        if (!namespaceFd || ::setns(namespaceFd.get(), CLONE_NEWNET) != 0)
            return;
        fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &local.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            fd = -1;
        }
    }).join();
    return platform::UniqueFd(fd);
}

} // namespace helpertest
