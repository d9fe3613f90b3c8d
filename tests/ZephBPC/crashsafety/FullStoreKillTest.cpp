// A full store killed at any moment leaves a sound database that answers with the inventory it
// had before or the one being stored, never a mix. The store runs in a child process (the
// zephbpc tool) over a database holding an older inventory, and is killed with SIGKILL once
// before it opens the database, then at moments spread over the time an uninterrupted store
// spends from opening the database (when the database's shared-memory file appears) to its end:
// the clearing, the writing and the commit.
#include "platform/json/Json.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int trials = 12;
// Countries carry their data centres and protocols, packages their countries, cities, channels
// and protocols.
const std::vector<std::string> queries = {"getCountries", "getCities", "getProtocols",
                                          "getChannels", "getPackages"};

bool isUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The answer without the identifiers that every store draws anew (UUIDs of link records).
platform::json::Json withoutDrawnIdentifiers(platform::json::Json value) {
    if (value.is_string() && isUuid(value.get<std::string>()))
        return "UUID";
    if (value.is_structured())
        for (auto& element : value)
            element = withoutDrawnIdentifiers(std::move(element));
    return value;
}

// A full store running in a child process, its output discarded.
class StoreRun {
public:
    using Clock = std::chrono::steady_clock;

    StoreRun(const fs::path& data, const fs::path& document) : data_(data) {
        std::vector<std::string> arguments{ZEPHBPC_PROGRAM, "apply",         "--data",
                                           data.string(),   "--no-keychain", document.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, ZEPHBPC_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~StoreRun() {
        if (!status_ && pid_ > 0)
            kill();
    }

    // Waits until the store has opened the database; false when it ended first.
    bool waitForOpen() {
        while (!fs::exists(data_ / "default.realm-shm")) {
            if (ended())
                return false;
            std::this_thread::sleep_for(500us);
        }
        return !ended();
    }
    // Kills the store unless it ended; true when the kill ended it.
    bool kill() {
        if (ended())
            return false;
        ::kill(pid_, SIGKILL);
        return waitForEnd() == 128 + SIGKILL;
    }
    // The exit status (128 + the signal number when a signal ended it).
    int waitForEnd() {
        while (!ended())
            std::this_thread::sleep_for(1ms);
        return *status_;
    }

private:
    bool ended() {
        if (status_)
            return true;
        int raw = 0;
        if (pid_ <= 0)
            status_ = -1;
        else if (::waitpid(pid_, &raw, WNOHANG) == pid_)
            status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
        return status_.has_value();
    }

    fs::path data_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class FullStoreKill : public ::testing::Test {
protected:
    void SetUp() override {
        inventorygen::Options older;
        older.size = inventorygen::Size::S;
        older.seed = 11;
        inventorygen::Options newer;
        newer.size = inventorygen::Size::M;
        newer.seed = 2;
        newer.timestamp = older.timestamp + 3600;
        write(oldDocument, older);
        write(newDocument, newer);
    }

    static void write(const fs::path& file, const inventorygen::Options& options) {
        std::ofstream(file) << inventorygen::envelope(inventorygen::generateInventory(options));
    }

    // Stores the document in full in `data`.
    static int store(const fs::path& data, const fs::path& document) {
        return StoreRun(data, document).waitForEnd();
    }

    // Every query's JSON answer over the database in `data`.
    static std::vector<platform::json::Json> answers(const fs::path& data) {
        std::vector<platform::json::Json> all;
        for (const auto& query : queries) {
            const auto result = platform::runProcess(
                {ZEPHBPC_PROGRAM, "query", "--data", data.string(), "--no-keychain", query});
            EXPECT_EQ(result.exitStatus, 0)
                << query << ": " << result.standardOutput << result.standardError;
            all.push_back(withoutDrawnIdentifiers(platform::json::parse(result.standardOutput)));
        }
        return all;
    }

    static std::string integrityCheck(const fs::path& data) {
        sqlite3* db = nullptr;
        std::string rows;
        if (sqlite3_open_v2((data / "default.realm").c_str(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) += values[0] ? values[0] : "(null)";
                    return 0;
                },
                &rows, nullptr);
        } else {
            rows = std::string("cannot open: ") + sqlite3_errmsg(db);
        }
        sqlite3_close(db);
        return rows;
    }

    static void copyFolder(const fs::path& from, const fs::path& to) {
        fs::remove_all(to);
        fs::copy(from, to, fs::copy_options::recursive);
    }

    testsupport::TempDir dir;
    fs::path oldDocument = dir / "old.json";
    fs::path newDocument = dir / "new.json";
};

TEST_F(FullStoreKill, LeavesASoundDatabaseWithTheOldOrTheNewInventory) {
    const fs::path baseline = dir / "baseline";
    ASSERT_EQ(store(baseline, oldDocument), 0);
    ASSERT_FALSE(fs::exists(baseline / "default.realm-shm")); // closed: the file alone is it
    const auto oldAnswers = answers(baseline);

    // An uninterrupted store, timed from opening the database to its end.
    const fs::path reference = dir / "reference";
    copyFolder(baseline, reference);
    StoreRun uninterrupted(reference, newDocument);
    ASSERT_TRUE(uninterrupted.waitForOpen());
    const auto opened = StoreRun::Clock::now();
    ASSERT_EQ(uninterrupted.waitForEnd(), 0);
    const auto writing =
        std::chrono::duration_cast<std::chrono::milliseconds>(StoreRun::Clock::now() - opened);
    const auto newAnswers = answers(reference);
    ASSERT_NE(oldAnswers, newAnswers);

    int killedWriting = 0, sawOld = 0, sawNew = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const fs::path data = dir / ("trial-" + std::to_string(trial));
        copyFolder(baseline, data);
        StoreRun run(data, newDocument);
        // The first trial is killed at once; the others after opening, spread over 0-1.1 times
        // the uninterrupted store's writing.
        const auto delay = writing * (trial - 1) / (trials - 2) * 11 / 10;
        bool killed = false;
        if (trial == 0) {
            killed = run.kill();
        } else if (run.waitForOpen()) {
            std::this_thread::sleep_for(delay);
            killed = run.kill();
            killedWriting += killed;
        }
        const int status = run.waitForEnd();
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed " +
                     (trial == 0 ? std::string("at once")
                                 : std::to_string(delay.count()) + " ms after opening") +
                     ", exit status " + std::to_string(status));
        EXPECT_TRUE(killed || status == 0);

        EXPECT_EQ(integrityCheck(data), "ok");
        const auto answered = answers(data);
        EXPECT_TRUE(answered == oldAnswers || answered == newAnswers)
            << "the queries answer neither the old nor the new inventory";
        sawOld += answered == oldAnswers;
        sawNew += answered == newAnswers;
        fs::remove_all(data);
    }
    std::cout << "writing took " << writing.count() << " ms; " << trials << " trials, "
              << killedWriting << " killed while writing: " << sawOld << " left the old inventory, "
              << sawNew << " the new one\n";
    EXPECT_GT(killedWriting, 0);
}

} // namespace
