#pragma once

#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"
#include "tests/helpertool/support/HelperDaemon.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace helpertest {

class ThrowawayUser;

// A child process of the test that runs as `user` (its uid and primary group, no supplementary
// groups) and sends requests to the helper daemon when asked, each on a new connection. It stays
// the same process throughout, so a test can change the user's groups between two requests.
class ProcessAsUser {
public:
    ProcessAsUser(const ThrowawayUser& user, std::filesystem::path socket);
    ~ProcessAsUser();
    ProcessAsUser(const ProcessAsUser&) = delete;
    ProcessAsUser& operator=(const ProcessAsUser&) = delete;

    pid_t pid() const { return pid_; }

    // The daemon's reply to `arguments` (the reply array); nothing when it closed the
    // connection without one.
    std::optional<platform::json::Json> request(const std::vector<std::string>& arguments);
    // The daemon's texts and reply to `arguments`.
    Exchange exchange(const std::vector<std::string>& arguments);

private:
    pid_t pid_ = -1;
    platform::UniqueFd commands_; // to the child: one JSON array a line
    platform::UniqueFd answers_;  // from the child: one reply (or null) a line
};

// Runs `body` in a child process that has become `user` and returns what that process and the
// processes it starts write to their standard output until they have all closed it (or
// `timeout` passes). `body` may exec another program; its standard error goes to /dev/null.
std::string outputAsUser(const ThrowawayUser& user, const std::function<void()>& body,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

// What the program `argv[0]`, run as `user` with the other elements as its arguments, writes to
// its standard output (as outputAsUser tells it).
std::string programOutputAsUser(const ThrowawayUser& user, std::vector<std::string> argv,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Writes `text` to standard output (for `outputAsUser` bodies).
void writeOutput(const std::string& text);

// A copy of the program or library `file`, with its signature beside it when it has one, in
// `folder` (the row's own temporary folder), for a throwaway user to run or load: the build tree
// may lie under a folder closed to other users (a clone in root's 0700 home). The folder is made
// searchable by everyone; throws, naming it, when a folder above it is not.
std::filesystem::path copyForOtherUsers(const std::filesystem::path& file,
                                        const std::filesystem::path& folder);

// In a freshly forked child: becomes `user` for good (its uid and primary group, no
// supplementary groups), or ends with status 126.
void becomeUser(const ThrowawayUser& user);

} // namespace helpertest
