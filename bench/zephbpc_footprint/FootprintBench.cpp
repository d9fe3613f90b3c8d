// What the inventory library costs a process on the L sample, each figure beside its baseline
// measured in the same run:
// - the peak memory of `zephbpc apply` storing L, against a Python script that only loads the
//   same document (goal: at most 100 MiB);
// - `zephbpc query --data DIR getCountry DE` from a cold process, against the sqlite3 command
//   line reading that one row on the same file (goal: at most 2x): the instructions each process
//   runs, counted by valgrind (one run each; skipped without valgrind), and the medians of the
//   user+system processor time and of the wall time over several runs, taken in turns, and the
//   page faults of each;
// - the resident memory of a process that has the library open on L after the application's
//   six location queries (goal: at most 60 MB), beside that of the same process before it
//   opened the library.
#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Child {
    int status = -1;
    double seconds = 0;
    double processorSeconds = 0; // user + system
    long peakKiB = 0;
    long pageFaults = 0; // minor ones: a cold process's pages first touched
};

double secondsOf(const timeval& time) {
    return double(time.tv_sec) + time.tv_usec / 1e6;
}

// Runs a program with its output thrown away; its exit status, wall time, processor time and
// peak RSS.
Child run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    ::wait4(pid, &child.status, 0, &usage);
    child.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    child.processorSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    child.peakKiB = usage.ru_maxrss;
    child.pageFaults = usage.ru_minflt;
    return child;
}

Child mustRun(const std::vector<std::string>& argv) {
    Child child = run(argv);
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        std::fprintf(stderr, "failed: %s\n", argv.front().c_str());
        std::exit(1);
    }
    return child;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The instructions a program runs (all its threads), counted by valgrind without a cache
// simulation; nothing when valgrind is missing or the count cannot be read.
std::optional<double> instructions(const std::vector<std::string>& argv) {
    std::string command =
        "valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null";
    for (const auto& arg : argv) {
        command += " '";
        for (const char c : arg)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    FILE* counted = ::popen((command + " 2>&1 >/dev/null").c_str(), "r");
    if (!counted)
        return std::nullopt;
    std::optional<double> refs;
    char line[512];
    while (std::fgets(line, sizeof line, counted)) {
        const char* at = std::strstr(line, "I   refs:");
        if (!at)
            continue;
        std::string digits;
        for (const char* c = at + 9; *c; ++c)
            if (std::isdigit(static_cast<unsigned char>(*c)))
                digits += *c;
        if (!digits.empty())
            refs = std::stod(digits);
    }
    return ::pclose(counted) == 0 ? refs : std::nullopt;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// In a fresh process: the library open on DIR, the six location queries answered; prints the
// resident memory before opening and after the queries (KiB).
int residentAfterQueries(const std::string& dir) {
    const long before = residentKiB();
    platform::KeychainWrapper::setDefaultStore(std::make_shared<platform::InMemorySecretStore>());
    auto manager = zephbpc::ZephBPCManager::openOffline(
        {std::make_shared<platform::SerialQueue>("main"), fs::path(dir)});
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = "UDP";
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = "DE";
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = 1500;
    const auto wait = [](auto ask) {
        std::promise<void> done;
        ask([&](auto, auto) { done.set_value(); });
        done.get_future().wait();
    };
    wait([&](auto done) { manager->getCountriesByProtocol(protocol, done); });
    wait([&](auto done) { manager->getCountries(done); });
    wait([&](auto done) { manager->getCountry(country, done); });
    wait([&](auto done) { manager->getCity(city, done); });
    wait([&](auto done) { manager->getCitiesByCountry(country, done); });
    wait([&](auto done) { manager->getCitiesByProtocol(protocol, done); });
    std::printf("resident %ld %ld\n", before, residentKiB());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--resident")
        return residentAfterQueries(argv[2]);

    char pattern[] = "/tmp/zephbpc-footprint-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path dir = pattern;
    const std::string document = (dir / "L.json").string();
    const std::string data = (dir / "data").string();
    mustRun({INVENTORYGEN_TOOL, "--size", "L", "--out", document});

    const Child apply = mustRun({ZEPHBPC_TOOL, "apply", "--data", data, "--no-keychain", document});
    const Child script =
        mustRun({"python3", "-c", "import json, sys\nwith open(sys.argv[1]) as f: d = json.load(f)",
                 document});
    std::printf("peak memory, zephbpc apply L          %8.1f MiB\n", apply.peakKiB / 1024.0);
    std::printf("peak memory, script holding L         %8.1f MiB   ratio %.2fx (goal: apply <= "
                "100 MiB)\n",
                script.peakKiB / 1024.0, double(apply.peakKiB) / double(script.peakKiB));
    std::printf("time, zephbpc apply L (whole process) %8.3f s\n", apply.seconds);

    const std::string file = (fs::path(data) / "default.realm").string();
    const std::vector<std::string> queryCommand = {ZEPHBPC_TOOL, "query",      "--data",
                                                   data,         "getCountry", "DE"};
    const std::vector<std::string> sqliteCommand = {
        "sqlite3", file, "SELECT * FROM \"Country\" WHERE country = 'DE'"};
    // Both read the file once before anything is counted: the file system's cache holds it.
    mustRun(queryCommand);
    mustRun(sqliteCommand);
    const auto queryInstructions = instructions(queryCommand);
    const auto sqliteInstructions = instructions(sqliteCommand);
    if (queryInstructions && sqliteInstructions) {
        std::printf("cold query, zephbpc getCountry DE     %8.2f M instructions\n",
                    *queryInstructions / 1e6);
        std::printf("cold query, sqlite3 reading one row   %8.2f M instructions   ratio %.2fx "
                    "(goal: <= 2x)\n",
                    *sqliteInstructions / 1e6, *queryInstructions / *sqliteInstructions);
    } else {
        std::printf("cold query, instructions: not counted (valgrind is not installed)\n");
    }

    constexpr int runs = 21;
    std::vector<double> query, sqlite, queryProcessor, sqliteProcessor, queryFaults, sqliteFaults;
    for (int i = 0; i < runs; ++i) {
        const Child ours = mustRun(queryCommand);
        const Child theirs = mustRun(sqliteCommand);
        query.push_back(ours.seconds);
        queryProcessor.push_back(ours.processorSeconds);
        sqlite.push_back(theirs.seconds);
        sqliteProcessor.push_back(theirs.processorSeconds);
        queryFaults.push_back(double(ours.pageFaults));
        sqliteFaults.push_back(double(theirs.pageFaults));
    }
    std::printf("cold query, zephbpc getCountry DE     %8.2f ms user+system   %8.2f ms wall\n",
                median(queryProcessor) * 1000, median(query) * 1000);
    std::printf("cold query, sqlite3 reading one row   %8.2f ms user+system   %8.2f ms wall   "
                "ratio %.2fx user+system, %.2fx wall (goal: <= 2x)\n",
                median(sqliteProcessor) * 1000, median(sqlite) * 1000,
                median(queryProcessor) / median(sqliteProcessor), median(query) / median(sqlite));
    std::printf("cold query, page faults                 %.0f (zephbpc) / %.0f (sqlite3)\n",
                median(queryFaults), median(sqliteFaults));

    // The resident memory, from a process of its own.
    FILE* child =
        ::popen(("'" + std::string(argv[0]) + "' --resident '" + data + "'").c_str(), "r");
    long before = 0, after = 0;
    char line[256];
    bool found = false;
    while (child && std::fgets(line, sizeof line, child))
        found |= std::sscanf(line, "resident %ld %ld", &before, &after) == 2;
    if (child)
        ::pclose(child);
    if (!found)
        return 1;
    std::printf("resident memory, library open on L after the six queries %8.1f MB\n",
                after * 1024 / 1e6);
    std::printf("resident memory, the same process before opening it      %8.1f MB   (goal: "
                "<= 60 MB)\n",
                before * 1024 / 1e6);
    fs::remove_all(dir);
    return 0;
}
