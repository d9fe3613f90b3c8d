#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemonTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using platform::json::Json;
using testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

class ClientCheck : public helpertest::HelperDaemonTest {
protected:
    platform::ProcessResult askVersion(const fs::path& client, const fs::path& socket) {
        return platform::runProcess({client.string(), "--socket", socket.string(), "version"});
    }
    platform::ProcessResult askVersion(const fs::path& client) {
        return askVersion(client, daemon.socket());
    }

    // A copy of helperctl, the second client program, without its signature.
    fs::path copyOfClient(const std::string& name) {
        const fs::path copy = dir / name;
        fs::copy_file(helpertest::helperctlExecutable(), copy);
        return copy;
    }

    // The lines of `output` that hold `text`.
    static std::vector<std::string> linesWith(const std::string& output, const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> refusals() const {
        return linesWith(daemon.output(), "@Helper refused");
    }
};

} // namespace

TEST_F(ClientCheck, ClientsSignedWithTheHelpersKeyAreAccepted) {
    for (int i = 0; i < 2; ++i) {
        const auto result = askVersion(helpertest::helperctlExecutable());
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "1.0.0\n");
    }
    const std::string output = daemon.output();
    EXPECT_EQ(linesWith(output, "@Helper self.isValid(connection YES").size(), 2u);
    EXPECT_EQ(linesWith(output, "@CODESIGN secStaticCode forPID").size(), 2u);
    // The daemon's own executable is checked once, quietly, when it starts.
    EXPECT_TRUE(linesWith(output, "@CODESIGN secStaticCodeSelf").empty());
    EXPECT_TRUE(refusals().empty());
}

TEST_F(ClientCheck, UnsignedForeignOrAlteredClientsAreRefused) {
    const fs::path unsigned_ = copyOfClient("unsigned-client");

    const fs::path foreign = copyOfClient("foreign-client");
    ASSERT_FALSE(
        platform::codesign::signExecutable(foreign, platform::codesign::SigningKey::generate()));

    // Signed with the right key, changed afterwards.
    const fs::path altered = copyOfClient("altered-client");
    fs::copy_file(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                  platform::codesign::signatureFileFor(altered));
    std::ofstream(altered, std::ios::app) << '\0';

    // A well-formed signature that names nobody.
    const fs::path anonymous = copyOfClient("anonymous-client");
    std::ofstream(platform::codesign::signatureFileFor(anonymous))
        << "velmora-code-signature 1\nsignature " << std::string(86, 'A') << "==\n";

    const std::string prefix = "@Helper refused 1 connection; last: uid 0: ";
    const std::string failed = prefix + "code signing check failed: ";
    const std::pair<fs::path, std::string> clients[] = {
        {unsigned_, failed + "no signature at " + unsigned_.string() + ".sig"},
        {foreign, prefix + "signed with another key"},
        {altered, failed + "the signature does not match the executable: " + altered.string()},
        {anonymous, failed + "the signature names no signer: " + anonymous.string()},
    };
    std::vector<std::string> expected;
    for (const auto& [client, line] : clients) {
        const auto result = askVersion(client);
        EXPECT_NE(result.exitStatus, 0) << client;
        EXPECT_THAT(result.standardError, HasSubstr("does not answer")) << client;
        expected.push_back(line);
        EXPECT_EQ(refusals(), expected);
    }
    // Nothing else is traced for a refused peer.
    EXPECT_TRUE(linesWith(daemon.output(), "@CODESIGN secStaticCode forPID").empty());
    EXPECT_TRUE(linesWith(daemon.output(), "@Helper listener").empty());

    // Refused peers never count as clients that came and went.
    EXPECT_FALSE(daemon.waitForExit(1500ms));
}

TEST_F(ClientCheck, AClientChangedAfterItWasAcceptedIsCheckedAgain) {
    const fs::path client = copyOfClient("client");
    fs::copy_file(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                  platform::codesign::signatureFileFor(client));
    const auto size = fs::file_size(client);
    ASSERT_EQ(askVersion(client).exitStatus, 0);
    ASSERT_EQ(askVersion(client).exitStatus, 0);

    std::ofstream(client, std::ios::app) << '\0';
    EXPECT_NE(askVersion(client).exitStatus, 0);
    EXPECT_THAT(refusals(), testing::ElementsAre(HasSubstr("the signature does not match")));

    // The same bytes again: accepted again.
    fs::resize_file(client, size);
    EXPECT_EQ(askVersion(client).exitStatus, 0);
}

TEST_F(ClientCheck, APeerThatEndedBeforeTheCheckIsRefused) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, daemon.socket().c_str());

    ASSERT_EQ(::kill(daemon.pid(), SIGSTOP), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::kill(daemon.pid(), SIGCONT);

    for (int i = 0; i < 500 && refusals().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_THAT(refusals(), testing::ElementsAre(HasSubstr(
                                "SecCode returned empty from SecCodeCopyGuestWithAttributes")));
}

TEST_F(ClientCheck, RefusalsAreSummarisedOncePerIntervalNotTracedPerConnection) {
    helpertest::HelperDaemon summarising(helpertest::HelperDaemon::Options{
        dir / "summarising.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 3600, 1});
    ASSERT_TRUE(summarising.listening());
    const fs::path unsigned_ = copyOfClient("unsigned-client");
    for (int i = 0; i < 10; ++i)
        askVersion(unsigned_, summarising.socket());
    // The first refusal after a quiet spell is told at once; the others wait for the interval.
    EXPECT_EQ(linesWith(summarising.output(), "@Helper refused"),
              std::vector<std::string>{"@Helper refused 1 connection; last: uid 0: code signing "
                                       "check failed: no signature at " +
                                       unsigned_.string() + ".sig"});
    EXPECT_TRUE(linesWith(summarising.output(), "@Helper listener").empty());

    // What is still untold is told when the daemon ends.
    ASSERT_EQ(askVersion(helpertest::helperctlExecutable(), summarising.socket()).exitStatus, 0);
    ASSERT_EQ(summarising.waitForExit(5s), 0);
    EXPECT_THAT(linesWith(summarising.output(), "@Helper refused"),
                testing::ElementsAre(HasSubstr("refused 1 connection"),
                                     HasSubstr("refused 9 connections; last: uid 0")));
}
