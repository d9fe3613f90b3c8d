#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemonTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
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
    platform::ProcessResult askVersion(const fs::path& client) {
        return platform::runProcess(
            {client.string(), "--socket", daemon.socket().string(), "version"});
    }

    // A copy of helperctl, the second client program, without its signature.
    fs::path copyOfClient(const std::string& name) {
        const fs::path copy = dir / name;
        fs::copy_file(helpertest::helperctlExecutable(), copy);
        return copy;
    }

    std::size_t refusals() const {
        const std::string output = daemon.output();
        std::size_t count = 0;
        for (auto at = output.find("@Helper self.isValid(connection false"); at != output.npos;
             at = output.find("@Helper self.isValid(connection false", at + 1))
            ++count;
        return count;
    }
};

} // namespace

TEST_F(ClientCheck, ClientsSignedWithTheHelpersKeyAreAccepted) {
    const auto result = askVersion(helpertest::helperctlExecutable());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "1.0.0\n");
    EXPECT_THAT(daemon.output(), HasSubstr("@Helper self.isValid(connection YES"));
    EXPECT_EQ(refusals(), 0u);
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

    std::size_t expectedRefusals = 0;
    for (const auto& client : {unsigned_, foreign, altered, anonymous}) {
        const auto result = askVersion(client);
        EXPECT_NE(result.exitStatus, 0) << client;
        EXPECT_THAT(result.standardError, HasSubstr("does not answer")) << client;
        EXPECT_EQ(refusals(), ++expectedRefusals) << client;
    }
    const std::string errors = daemon.errors();
    EXPECT_THAT(errors, HasSubstr("Code signing check failed with error: no signature at " +
                                  unsigned_.string() + ".sig"));
    EXPECT_THAT(errors,
                HasSubstr("the signature does not match the executable: " + altered.string()));
    EXPECT_THAT(errors, HasSubstr("the signature names no signer"));
    EXPECT_THAT(errors, testing::Not(HasSubstr(foreign.string()))); // valid, but another signer

    // Refused peers never count as clients that came and went.
    EXPECT_FALSE(daemon.waitForExit(1500ms));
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

    for (int i = 0; i < 500 && refusals() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(refusals(), 1u);
    EXPECT_THAT(daemon.output(), HasSubstr("@CODESIGN secStaticCode forPID"));
    EXPECT_THAT(daemon.errors(),
                HasSubstr("SecCode returned empty from SecCodeCopyGuestWithAttributes"));
}
