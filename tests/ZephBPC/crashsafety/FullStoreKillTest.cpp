// A full store killed at any moment leaves a sound database that answers with the inventory it
// had before or the one being stored, never a mix. The store runs in a child process (the
// zephbpc tool) over a database holding an older inventory, and is killed with SIGKILL at moments
// spread over the time an uninterrupted store takes.
#include "platform/json/Json.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t spreadTrials = 10;
constexpr std::size_t searchTrials = 6;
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

    // Stores the document in full in `data`, killed after `killAfter` when it runs longer.
    static platform::ProcessResult store(const fs::path& data, const fs::path& document,
                                         std::chrono::milliseconds killAfter = 120s) {
        platform::ProcessOptions options;
        options.timeout = killAfter;
        return platform::runProcess(
            {ZEPHBPC_PROGRAM, "apply", "--data", data.string(), "--no-keychain", document.string()},
            options);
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
    const auto stored = store(baseline, oldDocument);
    ASSERT_EQ(stored.exitStatus, 0) << stored.standardOutput << stored.standardError;
    const auto oldAnswers = answers(baseline);

    // An uninterrupted store, timed: the kills are spread over its length.
    const fs::path reference = dir / "reference";
    copyFolder(baseline, reference);
    const auto start = std::chrono::steady_clock::now();
    const auto completed = store(reference, newDocument);
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(completed.exitStatus, 0) << completed.standardOutput << completed.standardError;
    const auto newAnswers = answers(reference);
    ASSERT_NE(oldAnswers, newAnswers);

    // Kills spread over the whole store; then, while none has hit the store's own write (the
    // tool prints the database's path as it opens it, just before the transaction), moments
    // halved between the latest kill before it and the earliest one after.
    std::vector<std::chrono::milliseconds> moments;
    for (std::size_t i = 1; i <= spreadTrials; ++i)
        moments.push_back(length * long(i) / long(spreadTrials) * 11 / 10);
    auto before = 0ms, after = length;
    int killed = 0, killedWriting = 0, sawOld = 0, sawNew = 0;
    for (std::size_t trial = 0; trial < moments.size(); ++trial) {
        const auto killAfter = std::max(1ms, moments[trial]);
        const fs::path data = dir / ("trial-" + std::to_string(trial));
        copyFolder(baseline, data);
        const auto result = store(data, newDocument, killAfter);
        const bool wasKilled = result.exitStatus == 128 + SIGKILL;
        const bool writing = result.standardError.find("default.realm") != std::string::npos;
        killed += wasKilled;
        killedWriting += wasKilled && writing;
        if (wasKilled && !writing)
            before = std::max(before, killAfter);
        else
            after = std::min(after, killAfter);
        SCOPED_TRACE("killed after " + std::to_string(killAfter.count()) + " ms, exit status " +
                     std::to_string(result.exitStatus));

        EXPECT_EQ(integrityCheck(data), "ok");
        const auto answered = answers(data);
        EXPECT_TRUE(answered == oldAnswers || answered == newAnswers)
            << "the queries answer neither the old nor the new inventory";
        sawOld += answered == oldAnswers;
        sawNew += answered == newAnswers;
        fs::remove_all(data);

        if (trial + 1 == moments.size() && killedWriting == 0 &&
            moments.size() < spreadTrials + searchTrials)
            moments.push_back((before + after) / 2);
    }
    std::cout << "a full store of " << length.count() << " ms, " << moments.size()
              << " trials: " << killed << " killed (" << killedWriting << " while writing), "
              << sawOld << " left the old inventory, " << sawNew << " the new one\n";
    EXPECT_GT(killedWriting, 0) << "no kill hit the store's write";
}

} // namespace
