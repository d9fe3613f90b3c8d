/*
 * Runs code as another user in forked children and brings the results back through pipes.
 * ProcessAsUser keeps one child that reads a JSON line for each request, asks the daemon over a
 * fresh RawClient and writes a JSON line back; outputAsUser instead collects the raw output of a
 * single body. In both, the child sorts out its descriptors first and gives up its privileges
 * before it does any work. copyForOtherUsers prepares files that such a child could not otherwise
 * reach.
 */
#include "tests/helpertool/support/ProcessAsUser.h"

#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"

#include "platform/codesign/CodeSignature.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::UniqueFd;
using platform::json::Json;

namespace helpertest {

namespace {

// A child moves the descriptors it keeps up here and closes every other one above 2.
constexpr int firstPrivateFd = 1000;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
};

// Reads up to a line feed; nothing at the end of the stream or past the deadline.
std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    // Reading one byte at a time leaves everything after the line feed in the pipe for the next
    // call. A line cut short by the end of the stream or the deadline is dropped.
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return std::nullopt;
        char c;
        if (::read(fd, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

// Loops because write may take only part of the text. An error ends it silently; a caller waiting
// for an answer notices by getting none.
void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

// Polls 100 times, 20 ms apart, so a child has about two seconds to end by itself before it is
// killed. Either way it is reaped and leaves no zombie.
void waitOrKill(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

ProcessAsUser::ProcessAsUser(const ThrowawayUser& user, std::filesystem::path socket) {
    Pipe commands, answers;
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Keep only its own ends: a copy of another pipe's writing end held here would keep
        // that pipe's reader from ever seeing its end.
        const int in = ::fcntl(commands.read.get(), F_DUPFD_CLOEXEC, firstPrivateFd);
        const int out = ::fcntl(answers.write.get(), F_DUPFD_CLOEXEC, firstPrivateFd);
        ::close_range(3, firstPrivateFd - 1, 0);
        // Comes before the first connection, so the daemon sees the user's credentials on each
        // one.
        becomeUser(user);
        const auto never = std::chrono::steady_clock::time_point::max();
        while (const auto line = readLine(in, never)) {
            RawClient client(socket);
            client.sendRequest(Json::parse(*line).get<std::vector<std::string>>());
            const Exchange exchange = client.readUntilReply();
            // A missing reply travels as null, which exchange() turns back into an empty optional.
            // The id and the closed flag are not passed on.
            const Json answer = {{"logs", exchange.logs},
                                 {"reply", exchange.reply ? *exchange.reply : Json()}};
            writeAll(out, platform::json::dump(answer) + "\n");
        }
        ::_exit(0);
    }
    // The parent's copies of the child's ends close with the two Pipe objects, so a child that
    // dies shows up as the end of the stream, not only as a time-out.
    commands_ = std::move(commands.write);
    answers_ = std::move(answers.read);
}

ProcessAsUser::~ProcessAsUser() {
    // Must precede the wait: closing this end is what tells the child that no more requests come.
    commands_.reset();
    if (pid_ > 0)
        waitOrKill(pid_);
}

std::optional<Json> ProcessAsUser::request(const std::vector<std::string>& arguments) {
    return exchange(arguments).reply;
}

Exchange ProcessAsUser::exchange(const std::vector<std::string>& arguments) {
    // JSON escapes a line feed inside an argument, so each request stays on one line.
    writeAll(commands_.get(), Json(arguments).dump() + "\n");
    const auto line =
        readLine(answers_.get(), std::chrono::steady_clock::now() + std::chrono::seconds(20));
    if (!line)
        throw std::runtime_error("the process running as another user does not answer");
    const Json answer = Json::parse(*line);
    Exchange result;
    result.logs = answer.at("logs").get<std::vector<std::string>>();
    if (!answer.at("reply").is_null())
        result.reply = answer.at("reply");
    return result;
}

std::string outputAsUser(const ThrowawayUser& user, const std::function<void()>& body,
                         std::chrono::milliseconds timeout) {
    Pipe output;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // The copies at 1 and 2 do not inherit close-on-exec, so they survive an exec in the body,
        // and the originals can then be closed.
        if (::dup2(output.write.get(), 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(125);
        ::close_range(3, ~0U, 0);
        becomeUser(user);
        body();
        ::_exit(0);
    }
    // While the parent held its own writing end, the loop below would never see the end of the
    // stream and would always last until the time-out.
    output.write.reset();
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{output.read.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(output.read.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    // After a time-out the child may still be running; it gets the same two seconds before it is
    // killed.
    waitOrKill(pid);
    return text;
}

std::string programOutputAsUser(const ThrowawayUser& user, std::vector<std::string> argv,
                                std::chrono::milliseconds timeout) {
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlives the fork; execv needs the null at
    // the end.
    for (auto& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    return outputAsUser(
        user, [&] { ::execv(args[0], args.data()); }, timeout);
}

void writeOutput(const std::string& text) {
    writeAll(1, text);
}

std::filesystem::path copyForOtherUsers(const std::filesystem::path& file,
                                        const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path absolute = fs::absolute(folder);
    // Passing through a folder takes its execute bit for others. For /tmp/a/b this checks /tmp/a,
    // /tmp and /; b itself is opened up afterwards.
    for (fs::path above = absolute.parent_path();; above = above.parent_path()) {
        struct stat status {};
        if (::stat(above.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH))
            throw std::runtime_error(above.string() +
                                     " is closed to other users, so a throwaway "
                                     "user cannot reach " +
                                     absolute.string() + " (set TMPDIR to a folder they can)");
        if (above == above.root_path())
            break;
    }
    fs::permissions(absolute, fs::perms(0755));
    const fs::path copy = absolute / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0755));
    // The signature's path is derived again from the copy, so it is found beside the new file.
    const fs::path signature = platform::codesign::signatureFileFor(file);
    if (fs::exists(signature)) {
        const fs::path copied = platform::codesign::signatureFileFor(copy);
        fs::copy_file(signature, copied, fs::copy_options::overwrite_existing);
        fs::permissions(copied, fs::perms(0644));
    }
    return copy;
}

void becomeUser(const ThrowawayUser& user) {
    // The groups go first, since without root's uid the process may no longer change them. Setting
    // real, effective and saved ids together leaves none to switch back to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid(), user.gid(), user.gid()) != 0 ||
        ::setresuid(user.uid(), user.uid(), user.uid()) != 0)
        ::_exit(126);
}

} // namespace helpertest
