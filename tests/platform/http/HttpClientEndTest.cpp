// A client that goes while a transfer still looks up its host's name: as root, in a network and
// mount namespace of a child process of its own, where the name server (on this computer's
// loopback address) takes every query and never answers.

#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/posix/Process.h"
#include "platform/posix/UniqueFd.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The child's part: 0 when the client went at once, otherwise why not.
int goWhileResolving(const std::filesystem::path& resolvConf) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return 10;
    if (platform::runProcess({"/usr/sbin/ip", "link", "set", "lo", "up"}).exitStatus != 0)
        return 11;
    const platform::UniqueFd nameServer(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(nameServer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 12;

    auto client = std::make_unique<platform::HttpClient>();
    platform::HttpRequest request;
    request.url = "https://never-answered.test/";
    client->send(request, std::make_shared<platform::ManualExecutor>(),
                 [](platform::HttpResult) {});
    pollfd query{nameServer.get(), POLLIN, 0};
    if (::poll(&query, 1, 10000) != 1)
        return 13; // never asked
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    return std::chrono::steady_clock::now() - started < testsupport::scaledForSanitizer(1s) ? 0
                                                                                            : 14;
}

} // namespace

TEST(HttpClientEnd, AClientGoesAtOnceWhileANameServerDoesNotAnswer) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a name server of its own needs root (namespaces)";
    const testsupport::TempDir dir("velmora-http-end");
    {
        std::ofstream(dir / "resolv.conf")
            << "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(goWhileResolving(dir / "resolv.conf"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) >= 10 && WEXITSTATUS(status) <= 12)
        GTEST_SKIP() << "no namespaces with a name server of their own here ("
                     << WEXITSTATUS(status) << ")";
    EXPECT_NE(WEXITSTATUS(status), 13) << "the client never asked the name server";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the client waited for the name's lookup";
}
