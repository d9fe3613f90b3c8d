#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::Data;
using platform::DefaultsArray;
using platform::DefaultsDictionary;
using platform::DefaultsValue;
using platform::UserDefaults;

namespace {

struct ConversionCase {
    const char* name;
    std::optional<DefaultsValue> stored;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
};

class Conversions : public testing::TestWithParam<ConversionCase> {};

} // namespace

TEST_P(Conversions, LenientTypedReads) {
    testsupport::TempDir dir;
    UserDefaults defaults(dir / "d.sqlite");
    const auto& c = GetParam();
    if (c.stored)
        defaults.set("k", *c.stored);
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
    EXPECT_EQ(defaults.stringForKey("k"), c.asString);
    EXPECT_EQ(defaults.objectForKey("k").has_value(), c.stored.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    UserDefaults, Conversions,
    testing::Values(
        ConversionCase{"absent", std::nullopt, false, 0, 0.0, std::nullopt},
        ConversionCase{"true", DefaultsValue(true), true, 1, 1.0, "1"},
        ConversionCase{"false", DefaultsValue(false), false, 0, 0.0, "0"},
        ConversionCase{"integer", DefaultsValue(42), true, 42, 42.0, "42"},
        ConversionCase{"zero", DefaultsValue(0), false, 0, 0.0, "0"},
        ConversionCase{"real", DefaultsValue(2.75), true, 2, 2.75, "2.75"},
        ConversionCase{"negativeReal", DefaultsValue(-1.5), true, -1, -1.5, "-1.5"},
        ConversionCase{"textYES", DefaultsValue("YES"), true, 0, 0.0, "YES"},
        ConversionCase{"textTrue", DefaultsValue("true"), true, 0, 0.0, "true"},
        ConversionCase{"textNo", DefaultsValue("no"), false, 0, 0.0, "no"},
        ConversionCase{"textNumber", DefaultsValue("17"), true, 17, 17.0, "17"},
        ConversionCase{"textRealNumber", DefaultsValue("3.5"), true, 3, 3.5, "3.5"},
        ConversionCase{"textWords", DefaultsValue("hello"), false, 0, 0.0, "hello"},
        ConversionCase{"data", DefaultsValue(Data{1, 2}), false, 0, 0.0, std::nullopt},
        ConversionCase{"array", DefaultsValue(DefaultsArray{DefaultsValue(1)}), false, 0, 0.0,
                       std::nullopt},
        ConversionCase{"dictionary", DefaultsValue(DefaultsDictionary{{"a", DefaultsValue(1)}}),
                       false, 0, 0.0, std::nullopt}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(UserDefaults, KindSpecificReadsGiveNothingForOtherKinds) {
    testsupport::TempDir dir;
    UserDefaults defaults(dir / "d.sqlite");
    const platform::Date when = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    defaults.set("data", Data{0, 255});
    defaults.set("date", when);
    defaults.set("texts", DefaultsArray{DefaultsValue("a"), DefaultsValue("b")});
    defaults.set("mixed", DefaultsArray{DefaultsValue("a"), DefaultsValue(1)});
    defaults.set("dict", DefaultsDictionary{{"reachable", DefaultsValue(true)}});

    EXPECT_EQ(defaults.dataForKey("data"), (Data{0, 255}));
    EXPECT_EQ(defaults.dataForKey("date"), std::nullopt);
    EXPECT_EQ(defaults.dateForKey("date"), when);
    EXPECT_EQ(defaults.stringArrayForKey("texts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("mixed")->size(), 2u);
    EXPECT_EQ(defaults.arrayForKey("dict"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("dict")->at("reachable"), DefaultsValue(true));
}

TEST(UserDefaults, RemoveMakesTheKeyAbsent) {
    testsupport::TempDir dir;
    UserDefaults defaults(dir / "d.sqlite");
    defaults.set("k", 5);
    defaults.removeObjectForKey("k");
    EXPECT_FALSE(defaults.objectForKey("k"));
    defaults.removeObjectForKey("never-set");
}

TEST(UserDefaults, ValuesSurviveReopenAndTheFileIsPrivate) {
    testsupport::TempDir dir;
    const auto file = dir / "prefs" / "d.sqlite";
    {
        UserDefaults defaults(file);
        defaults.set("text", "Velmora");
        defaults.set("nested", DefaultsDictionary{{"list", DefaultsArray{DefaultsValue(1.5)}}});
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("text"), "Velmora");
    EXPECT_EQ(reopened.dictionaryForKey("nested")->at("list"),
              DefaultsValue(DefaultsArray{DefaultsValue(1.5)}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserDefaults, AWriteSurvivesTheWritingProcessBeingKilled) {
    testsupport::TempDir dir;
    const auto file = dir / "d.sqlite";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults defaults(file);
        defaults.set("written", 7);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.integerForKey("written"), 7);
}

namespace {

// SQLite's default file system as the default, with the syncs of its files counted: each file
// keeps its own methods, but for a sync that counts and goes on to the file's own.
class CountedSyncs {
public:
    CountedSyncs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "counted-syncs";
        vfs_.szOsFile = real_->szOsFile + int(sizeof(const sqlite3_io_methods*));
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~CountedSyncs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    static inline std::atomic<int> syncs = 0;

private:
    // Where a file keeps its own methods: behind what the real file system keeps.
    static const sqlite3_io_methods*& own(sqlite3_file* file) {
        return *reinterpret_cast<const sqlite3_io_methods**>(reinterpret_cast<char*>(file) +
                                                              real_->szOsFile);
    }
    static int sync(sqlite3_file* file, int flags) {
        ++syncs;
        return own(file)->xSync(file, flags);
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        const int rc = real_->xOpen(real_, name, file, flags, out);
        if (rc == SQLITE_OK && file->pMethods) {
            own(file) = file->pMethods;
            auto& counted = tables_[file->pMethods];
            counted = *file->pMethods;
            counted.xSync = &sync;
            file->pMethods = &counted;
        }
        return rc;
    }
    static inline sqlite3_vfs* real_ = nullptr;
    static inline std::map<const sqlite3_io_methods*, sqlite3_io_methods> tables_;
    sqlite3_vfs vfs_{};
};

} // namespace

// A settings file the program makes holds nothing yet: making it waits for no sync to the disk
// (the start would), while what is written to it afterwards is synced as before.
TEST(UserDefaults, AFileMadeNowWaitsForNoSyncAndItsValuesStillDo) {
    testsupport::TempDir dir;
    const auto file = dir / "prefs" / "d.sqlite";
    const CountedSyncs counted;
    {
        UserDefaults defaults(file);
        EXPECT_EQ(CountedSyncs::syncs, 0);
        defaults.set("written", 7);
    } // its last connection checkpoints the values into the file
    EXPECT_GT(CountedSyncs::syncs, 0);
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.integerForKey("written"), 7);
}

TEST(UserDefaults, ChangesFromAnotherConnectionAreSeen) {
    testsupport::TempDir dir;
    UserDefaults first(dir / "d.sqlite");
    UserDefaults second(dir / "d.sqlite");
    EXPECT_FALSE(first.objectForKey("k"));
    second.set("k", "from second");
    EXPECT_EQ(first.stringForKey("k"), "from second");
    second.removeObjectForKey("k");
    EXPECT_FALSE(first.objectForKey("k"));
}

// A cached read looks at the file only before the first read: it gives what the file held then,
// this process's writes, and another connection's change once an ordinary read took it in.
TEST(UserDefaults, ACachedReadGivesWhatThisProcessLastReadOrWrote) {
    testsupport::TempDir dir;
    UserDefaults(dir / "d.sqlite").set("k", std::int64_t(7));
    UserDefaults first(dir / "d.sqlite");
    UserDefaults second(dir / "d.sqlite");
    EXPECT_EQ(first.cachedStringForKey("k"), "7") << "read from the file the first time";
    second.set("k", "from second");
    EXPECT_EQ(first.cachedStringForKey("k"), "7");
    EXPECT_EQ(first.stringForKey("k"), "from second");
    EXPECT_EQ(first.cachedStringForKey("k"), "from second");
    first.removeObjectForKey("k");
    EXPECT_FALSE(first.cachedObjectForKey("k"));
}

TEST(UserDefaults, ConcurrentWritersFromSeveralThreadsLoseNothing) {
    testsupport::TempDir dir;
    const auto file = dir / "d.sqlite";
    {
        UserDefaults defaults(file);
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                    defaults.set(key, t * 1000 + i);
                    (void)defaults.integerForKey(key);
                }
            });
        for (auto& w : writers)
            w.join();
        EXPECT_EQ(defaults.allKeys().size(), 400u);
    }
    UserDefaults reopened(file);
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(reopened.integerForKey("t" + std::to_string(t) + "." + std::to_string(i)),
                      t * 1000 + i);
}

TEST(UserDefaults, StandardDatabaseLivesInTheApplicationConfigFolder) {
    auto& standard = UserDefaults::standard();
    EXPECT_EQ(standard.file().parent_path().parent_path(),
              testsupport::testHome() / "config");
    standard.set("activeUrl", "http://127.0.0.1:1/");
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().stringForKey("activeUrl"), "http://127.0.0.1:1/");
}

TEST(UserDefaults, ADamagedFileIsMovedAsideAndAFreshOneStarts) {
    for (const auto kind : {testsupport::Damage::CutToHalf, testsupport::Damage::BadHeader,
                            testsupport::Damage::GarbledPage}) {
        SCOPED_TRACE(testsupport::damageName(kind));
        testsupport::TempDir dir;
        const auto file = dir / "d.sqlite";
        {
            UserDefaults defaults(file);
            for (int i = 0; i < 200; ++i)
                defaults.set("key" + std::to_string(i), std::string(100, 'v'));
        }
        testsupport::damage(file, kind);
        const std::string damaged = testsupport::readFile(file);

        std::optional<UserDefaults> reopened;
        ASSERT_NO_THROW(reopened.emplace(file));
        EXPECT_TRUE(reopened->allKeys().empty()) << "a fresh installation's settings";
        reopened->set("after", true);
        EXPECT_TRUE(reopened->savesChanges());
        const auto aside = testsupport::movedAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testsupport::readFile(aside.front()), damaged) << "kept as it was";
        reopened.reset();
        EXPECT_TRUE(UserDefaults(file).boolForKey("after")) << "the fresh file keeps values";
    }
}

TEST(UserDefaults, AFileThatCannotBeOpenedAtAllKeepsValuesInMemory) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "d.sqlite"); // a folder where the file should be
    std::optional<UserDefaults> defaults;
    ASSERT_NO_THROW(defaults.emplace(dir / "d.sqlite"));
    defaults->set("k", 3);
    EXPECT_EQ(defaults->integerForKey("k"), 3);
    EXPECT_FALSE(defaults->savesChanges());
    EXPECT_TRUE(testsupport::movedAside(dir / "d.sqlite").empty()) << "nothing was damaged";
}

// As a run with sudo -E leaves them in a user's own folder: the settings file, or its folder (the
// file not made yet), of another user. Neither is opened nor changed; the values live in memory,
// and the database names the outermost of them.
TEST(UserDefaults, AFileOrFolderOfAnotherUserIsRefusedAndNamed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const uid_t another = 54321; // no account needed to own a file
    struct Row {
        const char* name;
        bool fileExists;
        bool folderTheirs;
    };
    for (const Row& row : {Row{"their file", true, false}, Row{"their folder", false, true},
                           Row{"their file and folder", true, true}}) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir home;
        const auto folder = home / "config" / "app";
        const auto file = folder / "d.sqlite";
        std::filesystem::create_directories(folder);
        if (row.fileExists) {
            UserDefaults(file).set("k", "theirs");
            ASSERT_EQ(::chown(file.c_str(), another, another), 0);
        }
        if (row.folderTheirs) {
            ASSERT_EQ(::chown(folder.c_str(), another, another), 0);
        }
        const auto listing = [&] {
            std::vector<std::pair<std::string, std::uintmax_t>> entries;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                entries.emplace_back(entry.path().string(), entry.file_size());
            return entries;
        };
        const auto before = listing();

        UserDefaults defaults(file);
        EXPECT_EQ(defaults.anotherUsersPath(), row.folderTheirs ? folder : file);
        EXPECT_FALSE(defaults.objectForKey("k")) << "their value is not taken";
        defaults.set("k", "mine");
        EXPECT_EQ(defaults.stringForKey("k"), "mine");
        EXPECT_FALSE(defaults.savesChanges());
        EXPECT_EQ(listing(), before) << "nothing changed or made there";
    }
    // This user's own file in this user's own folder names nothing.
    testsupport::TempDir home;
    EXPECT_FALSE(UserDefaults(home / "d.sqlite").anotherUsersPath());
}

namespace {

// Counts the announcements that a database does not save what is set in it.
struct NotSavingAnnouncements {
    std::atomic<int> count{0};
    std::atomic<int> savingAgain{0};
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        UserDefaults::notSavingNotification, [this](const platform::Notification&) { ++count; });
    platform::ObserverToken againToken = platform::NotificationCenter::defaultCenter().addObserver(
        UserDefaults::savingAgainNotification,
        [this](const platform::Notification&) { ++savingAgain; });
};

int occurrences(const std::string& text, const std::string& part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

} // namespace

// A full disk: the file is not damaged and stays as it was; what could not be written is kept
// for the run, said once, and saved by the first write that finds room again, which says so too;
// the disk full once more is said anew.
TEST(UserDefaults, WritesOnAFullDiskKeepTheValuesForTheRunAndLeaveTheFileWhole) {
    testsupport::TempDir dir;
    const auto file = dir / "disk" / "d.sqlite";
    const bool mounted =
        testsupport::FullDisk::runWith(file.parent_path(), [&](testsupport::FullDisk& disk) {
            NotSavingAnnouncements announced;
            const std::string big(64 * 1024, 'b'); // more than any room the log file has left
            {
                UserDefaults defaults(file);
                defaults.set("kept", "before");
                disk.fill();
                testing::internal::CaptureStdout();
                ASSERT_NO_THROW(defaults.set("big", big));
                ASSERT_NO_THROW(defaults.removeObjectForKey("kept"));
                const std::string printed = testing::internal::GetCapturedStdout();
                EXPECT_EQ(defaults.stringForKey("big"), big) << "kept for the run";
                EXPECT_FALSE(defaults.objectForKey("kept"));
                EXPECT_FALSE(defaults.savesChanges());
                EXPECT_EQ(announced.count, 1);
                EXPECT_EQ(occurrences(printed, file.string() + " cannot be written"), 1) << printed;
            }
            disk.makeRoom();
            {
                UserDefaults reopened(file);
                EXPECT_EQ(reopened.stringForKey("kept"), "before") << "the file as it was";
                EXPECT_FALSE(reopened.objectForKey("big"));

                // Full again while running: the next write with room saves what waited.
                disk.fill();
                reopened.set("big", big);
                reopened.set("big", big + "2");
                EXPECT_EQ(announced.count, 2) << "once for each of the two runs";
                disk.makeRoom();
                reopened.set("after", 1);
                EXPECT_TRUE(reopened.savesChanges());
                EXPECT_EQ(announced.savingAgain, 1);
                reopened.set("after", 2);
                EXPECT_EQ(announced.savingAgain, 1);

                disk.fill();
                reopened.set("big", big);
                EXPECT_EQ(announced.count, 3) << "full once more";
                disk.makeRoom();
                reopened.removeObjectForKey("after");
                EXPECT_EQ(announced.savingAgain, 2);
            }
            EXPECT_EQ(UserDefaults(file).stringForKey("big"), big);
            EXPECT_FALSE(UserDefaults(file).objectForKey("after"));
            EXPECT_EQ(announced.savingAgain, 2) << "not when a run starts with room";
            EXPECT_TRUE(testsupport::movedAside(file).empty()) << "nothing was damaged";
        });
    if (!mounted)
        GTEST_SKIP() << "mounting a small disk needs root";
}

// A write lands between another's outcome and its announcement (another thread's, in the
// program), so both are announced together: the last notice tells the state the settings are in
// (before any, they are saved), whichever of the two writes came first, and no notice repeats the
// one before it.
TEST(UserDefaults, WritesAnnouncedTogetherEndOnTheNoticeOfTheStateTheSettingsAreIn) {
    struct Row {
        const char* name;
        bool firstSaves; // the first write finds room, the one between fails; or the reverse
    };
    const Row rows[] = {{"saved, then a failure", true}, {"a failure, then saved", false}};
    testsupport::TempDir dir;
    const bool mounted =
        testsupport::FullDisk::runWith(dir / "disk", [&](testsupport::FullDisk& disk) {
            const std::string big(64 * 1024, 'b'); // more than any room the log file has left
            for (const Row& row : rows) {
                SCOPED_TRACE(row.name);
                UserDefaults defaults(dir / "disk" / (std::string(row.name) + ".sqlite"));
                std::vector<std::string> notices;
                std::vector<platform::ObserverToken> tokens;
                for (const char* name :
                     {UserDefaults::notSavingNotification, UserDefaults::savingAgainNotification})
                    tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                        name, [&notices, name, &defaults](const platform::Notification& n) {
                            if (n.objectAs<const UserDefaults*>() &&
                                *n.objectAs<const UserDefaults*>() == &defaults)
                                notices.emplace_back(name);
                        }));
                if (row.firstSaves) {
                    disk.fill();
                    defaults.set("waiting", big);
                    ASSERT_EQ(notices,
                              std::vector<std::string>{UserDefaults::notSavingNotification});
                    disk.makeRoom();
                } else {
                    disk.fill();
                }
                defaults.setBeforeAnnouncingForTesting([&] {
                    defaults.setBeforeAnnouncingForTesting(nullptr);
                    if (row.firstSaves)
                        disk.fill();
                    else
                        disk.makeRoom();
                    defaults.set("between", big + "2");
                });
                defaults.set("first", big);
                EXPECT_EQ(defaults.savesChanges(), !row.firstSaves);
                const bool toldSaved =
                    notices.empty() || notices.back() == UserDefaults::savingAgainNotification;
                EXPECT_EQ(toldSaved, defaults.savesChanges()) << testing::PrintToString(notices);
                EXPECT_EQ(std::adjacent_find(notices.begin(), notices.end()), notices.end())
                    << testing::PrintToString(notices);
                disk.makeRoom();
            }
        });
    if (!mounted)
        GTEST_SKIP() << "mounting a small disk needs root";
}

// Damage that appears while the program runs (another writer's stray bytes in a page): the next
// write moves the file aside, and the run goes on in memory with every value it had.
TEST(UserDefaults, DamageFoundWhileRunningMovesTheFileAsideAndTheRunGoesOnInMemory) {
    testsupport::TempDir dir;
    const auto file = dir / "d.sqlite";
    NotSavingAnnouncements announced;
    UserDefaults defaults(file);
    for (int i = 0; i < 200; ++i)
        defaults.set("key" + std::to_string(i), std::string(100, 'v'));

    // Another connection writes the log back into the file, the page is garbled behind its back,
    // then it commits a change of its own, which makes the first connection read the file again.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    testsupport::damage(file, testsupport::Damage::GarbledPage);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE stray(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    testing::internal::CaptureStdout();
    ASSERT_NO_THROW(defaults.set("after", "set while damaged"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(defaults.stringForKey("after"), "set while damaged");
    EXPECT_EQ(defaults.stringForKey("key7"), std::string(100, 'v')) << "values read before stay";
    EXPECT_EQ(defaults.allKeys().size(), 201u);
    EXPECT_FALSE(defaults.savesChanges());
    EXPECT_EQ(announced.count, 1);
    EXPECT_EQ(occurrences(printed, file.string() + " cannot be used"), 1) << printed;
    ASSERT_EQ(testsupport::movedAside(file).size(), 1u);

    defaults.set("later", 2);
    defaults.removeObjectForKey("key0");
    EXPECT_EQ(defaults.integerForKey("later"), 2);
    EXPECT_FALSE(defaults.objectForKey("key0"));
    EXPECT_EQ(announced.count, 1) << "said once";
    EXPECT_EQ(testsupport::movedAside(file).size(), 1u);
    EXPECT_TRUE(UserDefaults(file).allKeys().empty()) << "the next start begins a fresh file";
}
