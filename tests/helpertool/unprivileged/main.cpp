// Runs the test programs that start a helper daemon or a stand-in for it as a throwaway user who
// is neither root nor in any group the installed helper serves, as the suite runs on a
// contributor's machine, and fails when any of their tests fails. Needs root (to make the user);
// without it, it ends with status 77 (skipped).
//   unprivileged-helper-tests [--reach TREE]... [[--filter PATTERN] [--shards N] PROGRAM]...
// --reach names a tree the programs read from (the source and build trees); --filter and
// --shards apply to the program that follows (a gtest filter; runs of that many shards side by
// side). Every run goes side by side, each under a session bus of its own.
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/helpertool/unprivileged/TreeAccess.h"
#include "tests/helpertool/unprivileged/UserRun.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <poll.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;
using helpertest::UserRun;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int skipped = 77;
// Well within the ctest row's time-out, so a hung run is reported as such.
constexpr auto allowed = std::chrono::minutes(8);

struct Program {
    fs::path path;
    std::string filter;
    int shards = 1;
};

struct Arguments {
    std::vector<fs::path> trees;
    std::vector<Program> programs;
};

Arguments parse(int argc, char** argv) {
    Arguments parsed;
    Program next;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--reach" && hasValue)
            parsed.trees.emplace_back(argv[++i]);
        else if (argument == "--filter" && hasValue)
            next.filter = argv[++i];
        else if (argument == "--shards" && hasValue)
            next.shards = std::max(1, std::atoi(argv[++i]));
        else if (argument.starts_with("--"))
            throw std::invalid_argument("unknown option " + argument);
        else {
            next.path = argument;
            parsed.programs.push_back(next);
            next = {};
        }
    }
    return parsed;
}

// The variables of this process that the runs keep (the sanitizers' options among them); the
// rest of their environment is their own.
std::vector<std::string> environmentFor(const fs::path& home) {
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home.string()};
    for (const char* name : {"LANG", "LC_ALL", "QT_QPA_PLATFORM", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                             "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

std::string describe(const Program& program, int shard) {
    std::string name = program.path.filename().string();
    if (!program.filter.empty())
        name += " --gtest_filter=" + program.filter;
    if (program.shards > 1)
        name +=
            " (shard " + std::to_string(shard + 1) + " of " + std::to_string(program.shards) + ")";
    return name;
}

// Waits until every run has ended, collecting their output; false when the time was up and
// those still running were killed.
bool waitForAll(const std::vector<std::unique_ptr<UserRun>>& runs) {
    const auto deadline = Clock::now() + allowed;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<UserRun*> reading;
        bool running = false;
        for (const auto& run : runs) {
            if (!run->finished())
                running = true;
            if (run->outputFd() >= 0) {
                fds.push_back({run->outputFd(), POLLIN, 0});
                reading.push_back(run.get());
            }
        }
        if (!running)
            return true;
        if (Clock::now() >= deadline) {
            for (const auto& run : runs)
                run->kill();
            return false;
        }
        ::poll(fds.data(), fds.size(), 100);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                reading[i]->read();
        }
    }
}

// How many tests gtest reports as `kind` ("OK", "SKIPPED", "FAILED"), one line each.
int counted(const std::string& output, const std::string& kind) {
    const std::regex result("\\[ +" + kind + " +\\] \\S+ \\([0-9]+ ms\\)");
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += std::regex_match(line, result);
    return count;
}

// Ended well, having run a test (a filter that matches none is a mistake).
bool passed(const UserRun& run) {
    return run.status() == 0 && counted(run.output(), "OK") + counted(run.output(), "SKIPPED") > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::cout << "skipped: making a throwaway user needs root\n";
        return skipped;
    }
    try {
        const Arguments arguments = parse(argc, argv);
        const helpertest::ThrowawayUser user;
        std::vector<fs::path> programs;
        for (const Program& program : arguments.programs)
            programs.push_back(program.path);
        if (const auto problem = helpertest::openTreesTo(user, arguments.trees, programs)) {
            std::cout << "skipped: the tests cannot run as another user: " << *problem << "\n";
            return skipped;
        }
        const testsupport::TempDir home("velmora-unprivileged");
        if (::chown(home.path().c_str(), user.uid(), user.gid()) != 0)
            throw std::runtime_error("cannot give " + home.path().string() + " to " + user.name());
        std::cout << "as " << user.name() << " (uid " << user.uid() << ", its primary group "
                  << user.gid() << " only):\n";

        std::vector<std::unique_ptr<UserRun>> runs;
        for (const Program& program : arguments.programs) {
            for (int shard = 0; shard < program.shards; ++shard) {
                std::vector<std::string> command{"/usr/bin/dbus-run-session", "--",
                                                 program.path.string()};
                if (!program.filter.empty())
                    command.push_back("--gtest_filter=" + program.filter);
                auto environment = environmentFor(home.path());
                environment.push_back("GTEST_TOTAL_SHARDS=" + std::to_string(program.shards));
                environment.push_back("GTEST_SHARD_INDEX=" + std::to_string(shard));
                runs.push_back(std::make_unique<UserRun>(describe(program, shard), user, command,
                                                         environment, home.path()));
            }
        }
        if (!waitForAll(runs))
            std::cout << "  not all ended within " << allowed.count()
                      << " minutes; those were killed\n";

        bool allPassed = true;
        for (const auto& run : runs) {
            const bool ok = passed(*run);
            allPassed = allPassed && ok;
            std::cout << "  " << run->name() << ": " << counted(run->output(), "OK") << " passed, "
                      << counted(run->output(), "SKIPPED") << " skipped, "
                      << counted(run->output(), "FAILED") << " failed"
                      << (ok ? "" : ", status " + std::to_string(run->status().value_or(-1)))
                      << "\n";
        }
        for (const auto& run : runs) {
            if (!passed(*run))
                std::cout << "\n== " << run->name() << " failed:\n" << run->output();
        }
        return allPassed ? 0 : 1;
    } catch (const std::exception& failure) {
        std::cout << "unprivileged-helper-tests: " << failure.what() << "\n";
        return 1;
    }
}
