#include "helpertool/ClientGroup.h"
#include "helpertool/CodesignCheck.h"
#include "helpertool/HelperProtocol.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemonTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::json::Json;
using testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Run on both ways the daemon finds the process at the other end of a connection.
class ClientCheck : public testing::WithParamInterface<bool>, public helpertest::HelperDaemonTest {
protected:
    ClientCheck() : HelperDaemonTest(GetParam()) {}

    platform::ProcessResult askVersion(const fs::path& client, const fs::path& socket) {
        return platform::runProcess({client.string(), "--socket", socket.string(), "version"});
    }
    platform::ProcessResult askVersion(const fs::path& client) {
        return askVersion(client, daemon.socket());
    }
    // The connections one refused ask makes: like every client of the helper, helperctl asks
    // once more after a closed connection where its user counts as a member of the helper's
    // group (root always does), since a helper that restarts closes connections too.
    static int connectionsPerRefusedAsk() {
        return ClientGroup::refusal(::geteuid(), HelperProtocol::clientGroup) ? 1 : 2;
    }

    // A copy of helperctl, the second client program, without its signature.
    fs::path copyOfClient(const std::string& name) {
        const fs::path copy = dir / name;
        fs::copy_file(helpertest::helperctlExecutable(), copy);
        return copy;
    }
    // A copy with helperctl's signature beside it.
    fs::path signedCopyOfClient(const std::string& name) {
        const fs::path copy = copyOfClient(name);
        fs::copy_file(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                      platform::codesign::signatureFileFor(copy));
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

    // Keeps a client of its own connected (checked like any other), so the daemon does not end
    // between two asks that a slow machine spaces more than its second apart.
    void keepDaemon() {
        keeper.emplace(daemon.socket());
        ASSERT_TRUE(eventually([&] { return daemon.acceptedConnections() > 0; }, 10s));
        ASSERT_EQ(daemon.acceptedConnections(), 1u);
    }

    // The start of the daemon's line for a refused client of the test's user.
    static std::string refusedPrefix() {
        return "@Helper refused 1 connection; last: uid " + std::to_string(::geteuid()) + ": ";
    }

    std::optional<helpertest::DaemonKeepAlive> keeper;
};

} // namespace

TEST_P(ClientCheck, ClientsSignedWithTheHelpersKeyAreAccepted) {
    keepDaemon();
    for (int i = 0; i < 2; ++i) {
        const auto result = askVersion(helpertest::helperctlExecutable());
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "1.0.0\n");
    }
    // Each checked once, as the keeper's connection was.
    const std::string output = daemon.output();
    EXPECT_EQ(linesWith(output, "@Helper self.isValid(connection YES").size(), 3u);
    EXPECT_EQ(linesWith(output, "@CODESIGN secStaticCode forPID").size(), 3u);
    // The daemon's own executable is checked once, quietly, when it starts.
    EXPECT_TRUE(linesWith(output, "@CODESIGN secStaticCodeSelf").empty());
    EXPECT_TRUE(refusals().empty());
}

TEST_P(ClientCheck, UnsignedForeignOrAlteredClientsAreRefused) {
    const fs::path unsigned_ = copyOfClient("unsigned-client");

    const fs::path foreign = copyOfClient("foreign-client");
    ASSERT_FALSE(platform::codesign::signExecutable(
        foreign, platform::codesign::SigningKey::generate(), "com.example.foreign", "1.0"));

    // Signed with the right key, changed afterwards.
    const fs::path altered = copyOfClient("altered-client");
    fs::copy_file(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                  platform::codesign::signatureFileFor(altered));
    std::ofstream(altered, std::ios::app) << '\0';

    // A well-formed signature that names nobody.
    const fs::path anonymous = copyOfClient("anonymous-client");
    std::ofstream(platform::codesign::signatureFileFor(anonymous))
        << "velmora-code-signature 2\nidentifier com.velmora.app.mac.helperctl\nversion 1\n"
        << "signature " << std::string(86, 'A') << "==\n";

    // Signature files that would hold the daemon or are not the client's own: a named pipe
    // nobody writes to, a link to the signed client's signature.
    const fs::path piped = copyOfClient("piped-client");
    ASSERT_EQ(::mkfifo(platform::codesign::signatureFileFor(piped).c_str(), 0644), 0);
    const fs::path linked = copyOfClient("linked-client");
    fs::create_symlink(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                       platform::codesign::signatureFileFor(linked));

    // Signed, with a tail of zeros that makes it larger than any client (a sparse file that
    // takes no room on disk but would take long to hash).
    const fs::path huge = signedCopyOfClient("huge-client");
    fs::resize_file(huge, CodesignCheck::maxExecutableSize + 1);

    const std::string prefix = refusedPrefix();
    const std::string failed = prefix + "code signing check failed: ";
    const std::pair<fs::path, std::string> clients[] = {
        {unsigned_, failed + "no signature at " + unsigned_.string() + ".sig"},
        {foreign, prefix + "signed with another key"},
        {altered, failed + "the signature does not match the executable: " + altered.string()},
        {anonymous, prefix + "signed with another key"},
        {piped, failed + "the signature at " + piped.string() + ".sig is not a regular file"},
        {linked, failed + "the signature at " + linked.string() + ".sig is not a regular file"},
        {huge, failed + "the executable is larger than " +
                   std::to_string(CodesignCheck::maxExecutableSize >> 20) +
                   " MiB: " + huge.string()},
    };
    std::vector<std::string> expected;
    for (const auto& [client, line] : clients) {
        const auto result = askVersion(client);
        EXPECT_NE(result.exitStatus, 0) << client;
        EXPECT_THAT(result.standardError, HasSubstr("does not answer")) << client;
        expected.insert(expected.end(), connectionsPerRefusedAsk(), line);
        EXPECT_EQ(refusals(), expected);
    }
    // Nothing else is traced for a refused peer.
    EXPECT_TRUE(linesWith(daemon.output(), "@CODESIGN secStaticCode forPID").empty());
    EXPECT_TRUE(linesWith(daemon.output(), "@Helper listener").empty());

    // Refused peers never count as clients that came and went.
    EXPECT_FALSE(daemon.waitForExit(1500ms));
}

TEST_P(ClientCheck, AClientChangedAfterItWasAcceptedIsCheckedAgain) {
    keepDaemon();
    const fs::path client = signedCopyOfClient("client");
    const auto size = fs::file_size(client);
    ASSERT_EQ(askVersion(client).exitStatus, 0);
    ASSERT_EQ(askVersion(client).exitStatus, 0);

    std::ofstream(client, std::ios::app) << '\0';
    EXPECT_NE(askVersion(client).exitStatus, 0);
    EXPECT_THAT(refusals(),
                testing::AllOf(testing::SizeIs(connectionsPerRefusedAsk()),
                               testing::Each(HasSubstr("the signature does not match"))));

    // The same bytes again: accepted again.
    fs::resize_file(client, size);
    EXPECT_EQ(askVersion(client).exitStatus, 0);
}

TEST_P(ClientCheck, APeerThatEndedBeforeTheCheckIsRefused) {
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

TEST_P(ClientCheck, RefusalsAreSummarisedOncePerIntervalNotTracedPerConnection) {
    helpertest::HelperDaemon summarising(helpertest::HelperDaemon::Options{dir / "summarising.sock",
                                                                           dir / "rules",
                                                                           tools.nft,
                                                                           tools.systemctl,
                                                                           {},
                                                                           {},
                                                                           3600,
                                                                           1,
                                                                           GetParam()});
    ASSERT_TRUE(summarising.listening());
    const fs::path unsigned_ = copyOfClient("unsigned-client");
    for (int i = 0; i < 10; ++i)
        askVersion(unsigned_, summarising.socket());
    // The first refusal after a quiet spell is told at once; the others wait for the interval.
    EXPECT_EQ(linesWith(summarising.output(), "@Helper refused"),
              std::vector<std::string>{refusedPrefix() +
                                       "code signing check failed: no signature at " +
                                       unsigned_.string() + ".sig"});
    EXPECT_TRUE(linesWith(summarising.output(), "@Helper listener").empty());

    // What is still untold is told when the daemon ends.
    ASSERT_EQ(askVersion(helpertest::helperctlExecutable(), summarising.socket()).exitStatus, 0);
    ASSERT_EQ(summarising.waitForExit(5s), 0);
    EXPECT_THAT(linesWith(summarising.output(), "@Helper refused"),
                testing::ElementsAre(
                    HasSubstr("refused 1 connection"),
                    HasSubstr("refused " + std::to_string(10 * connectionsPerRefusedAsk() - 1) +
                              " connections; last: uid " + std::to_string(::geteuid()))));
}

INSTANTIATE_TEST_SUITE_P(PeerIdentification, ClientCheck, helpertest::bothPeerPaths(),
                         helpertest::peerPathName);
