#include "platform/defaults/UserDefaults.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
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
    for (const auto kind : {testsupport::Damage::CutToHalf, testsupport::Damage::BadHeader}) {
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
    EXPECT_TRUE(testsupport::movedAside(dir / "d.sqlite").empty()) << "nothing was damaged";
}
