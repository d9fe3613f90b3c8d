// Finding the process at the other end of a connection, both ways: the kernel's pidfd of it
// (Linux 6.5 and later) and its pid (older kernels), which must not let a later process that
// reuses the pid pass for the one that connected.
#include "helpertool/PeerProcess.h"
#include "platform/posix/UnixSocket.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace fs = std::filesystem;
using PeerProcess::Identification;
using testing::HasSubstr;

namespace {

timespec bootTimeNow() {
    timespec time{};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return time;
}

class PeerProcessTest : public testing::TestWithParam<Identification> {
protected:
    void SetUp() override {
        std::string error;
        listener = platform::listenUnixSocket(dir / "peer.sock", error);
        ASSERT_TRUE(listener) << error;
    }
    void TearDown() override { endPeer(); }

    // A child process that connects and then waits until its end of `hold` closes.
    void startPeer() {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        peer = ::fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            ::close(fds[1]);
            const auto socket = platform::connectUnixSocket(dir / "peer.sock");
            char byte;
            [[maybe_unused]] const auto n = ::read(fds[0], &byte, 1);
            ::_exit(socket ? 0 : 1);
        }
        ::close(fds[0]);
        hold.reset(fds[1]);
        pollfd incoming{listener.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&incoming, 1, 60000), 1);
        connection.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(connection);
    }
    void endPeer() {
        hold.reset();
        if (peer > 0)
            ::waitpid(peer, nullptr, 0);
        peer = -1;
    }

    std::optional<platform::UniqueFd> open(const timespec& acceptedAt, std::string& problem) {
        return PeerProcess::openProcDir({connection.get(), acceptedAt, GetParam()}, problem);
    }
    bool kernelHandsPidfd() const {
        int pidfd = -1;
        socklen_t length = sizeof pidfd;
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0)
            return false;
        ::close(pidfd);
        return true;
    }
    static ino_t inode(int fd) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
    }
    ino_t peerFolder() const {
        struct stat status {};
        return ::stat(("/proc/" + std::to_string(peer)).c_str(), &status) == 0 ? status.st_ino : 0;
    }

    testsupport::TempDir dir{"peer-process"};
    platform::UniqueFd listener;
    platform::UniqueFd connection;
    platform::UniqueFd hold;
    pid_t peer = -1;
};

} // namespace

TEST_P(PeerProcessTest, FindsTheProcessThatConnected) {
    startPeer();
    std::string problem;
    const auto folder = open(bootTimeNow(), problem);
    ASSERT_TRUE(folder) << problem;
    EXPECT_EQ(inode(folder->get()), peerFolder());
    EXPECT_TRUE(PeerProcess::startTicks(folder->get()));
}

TEST_P(PeerProcessTest, RefusesAPeerThatHasEnded) {
    startPeer();
    const timespec acceptedAt = bootTimeNow();
    endPeer();
    std::string problem;
    EXPECT_FALSE(open(acceptedAt, problem));
    EXPECT_EQ(problem, "the peer process has ended");
}

TEST_P(PeerProcessTest, ByPidRefusesAProcessThatStartedAfterTheConnectionWasAccepted) {
    startPeer();
    // As if the connection had been accepted at boot: whatever holds the pid now started later,
    // which is what a process that reused the pid of one that connected and ended looks like.
    std::string problem;
    const auto folder = open(timespec{0, 0}, problem);
    if (GetParam() == Identification::credentialsPid) {
        EXPECT_FALSE(folder);
        EXPECT_THAT(problem, HasSubstr("started after the connection was accepted"));
    } else if (kernelHandsPidfd()) {
        // The kernel's pidfd names the connecting process itself.
        EXPECT_TRUE(folder) << problem;
    } else {
        // Kernels before 6.5 fall back on the pid.
        EXPECT_FALSE(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Identification, PeerProcessTest,
                         testing::Values(Identification::peerPidfd, Identification::credentialsPid),
                         [](const testing::TestParamInfo<Identification>& info) {
                             return info.param == Identification::peerPidfd ? "PeerByPidfd"
                                                                            : "PeerByPid";
                         });
