// The engine's last connection kept between runs, per account: each "run" is a new engine over
// the same file, as after a restart of the program.

#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

#include "frameworks/ZephSDK/LastConnectionStore.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "tests/support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace zephsdk;
using namespace zephsdktest;

namespace {

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The engine that the base class makes in SetUp has settings that name no file. A test gets one
// that does from startRun, and later calls in the same test see what the earlier engine left in
// the temporary folder.
class LastConnection : public EngineTest {
public:
    // A new engine, as a new run of the program, signed in as `user` (none: signed out).
    void startRun(const std::optional<std::string>& user = "user", bool persist = true) {
        // The old engine goes first and the executor runs what is still queued, so that two runs
        // do not overlap on the executor and the file they share.
        manager.reset();
        executor->runUntilIdle();
        auto configured = configuration();
        configured->persistVPNDetails = persist;
        auto settings = this->settings();
        settings.lastConnectionFile = file();
        manager = ZephManager::create(configured, settings);
        if (user)
            manager->setZephCredential(ZephCredential::initWithUsername(*user, "secret-" + *user));
        recorder->attach(*manager, recorder);
        // These 300 ms are the initialization delay of the test settings. The lines recorded
        // meanwhile are dropped, so a test sees only what it causes itself.
        executor->advance(300ms);
        recorder->take();
    }
    void signInAs(const std::optional<std::string>& user) {
        manager->setZephCredential(user ? ZephCredential::initWithUsername(*user, "secret-" + *user)
                                        : nullptr);
        executor->runUntilIdle();
    }
    // Connects to the properties, then disconnects.
    void connectOnce(std::shared_ptr<ZephProperties> properties) {
        // Takes 200 ms to find the server, 1 s to dial and 300 ms to disconnect, on the virtual
        // clock. A failed assertion leaves only this helper, and the calling test goes on.
        connect(std::move(properties));
        executor->advance(findTime + dialTime);
        ASSERT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
        manager->disconnectVPN();
        executor->advance(disconnectTime);
        recorder->take();
    }
    // What a reconnect reports: "connected <protocol> <NAS id>", or the dial error.
    std::string reconnect() {
        // Four dial times, 4.2 s with the search, leave room for a dial that fails and goes on to
        // another protocol. Lines such as "connecting" match neither prefix and are passed over;
        // the first match decides the result. A successful reconnect stays up.
        manager->reconnectVPN();
        executor->advance(findTime + 4 * dialTime);
        for (const auto& line : recorder->take()) {
            if (line.starts_with("connected"))
                return line + " " + manager->zephConnectionDetails()->nasIdentifier.value_or("-");
            if (line.starts_with("dial error"))
                return line;
        }
        return "nothing";
    }
    std::string fileText() const { return textOf(file()); }
    // The engine folder does not exist at first: unless a test creates it, the first save has to.
    std::filesystem::path file() const { return folder.path() / "engine" / "LastConnection.json"; }

    testsupport::TempDir folder{"zeph-last-connection"};
};

std::shared_ptr<ZephProperties> germanyWithoutBerlinOne() {
    auto properties = ZephProperties::initWithCountry(countryRef("DE"), protocol("UDP"));
    properties->secondaryProtocol = protocol("TCP");
    properties->enableProtocolSwitch = true;
    // The value 1 excludes the server, so the first Berlin server, nas-11, is out and the tests
    // expect nas-12.
    properties->serverFilters.push_back(ServerFilter::initWithNasIdentifier("nas-11", 1));
    return properties;
}

// What `work` returns, run on another thread under a deadline. Work still waiting then, on a
// writer to the named pipe at `file`, fails the test; a writer then comes and goes, so that the
// work ends and the suite goes on.
template <class Work> auto withinDeadline(const std::filesystem::path& file, Work work) {
    // The future of a task launched this way waits for the task in its destructor. Simply leaving
    // the function would hang for as long as the work does, so the loop below has to release it
    // first.
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on " << file << " after 5 s";
        // With O_NONBLOCK, opening the pipe for writing fails while it has no reader, instead of
        // blocking this thread too, so it is tried every 10 ms. Once it succeeds the reader's open
        // returns, and the close gives it the end of the file.
        while (result.wait_for(10ms) != std::future_status::ready)
            if (const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close(fd);
    }
    return result.get();
}

} // namespace

TEST_F(LastConnection, AFreshRunOfTheSameAccountReconnectsToItAndTheFileHoldsNoSecret) {
    startRun("user");
    EXPECT_FALSE(manager->hasLastConnection());
    connectOnce(germanyWithoutBerlinOne());
    EXPECT_TRUE(manager->hasLastConnection());

    // This engine has not connected to anything yet, so a last connection can only come from the
    // file.
    startRun("user");
    EXPECT_TRUE(manager->hasLastConnection());
    // The same target, protocols and filters: Germany without Berlin's first server, over UDP.
    EXPECT_EQ(reconnect(), "connected UDP nas-12");

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = fileText();
    // The password is "secret-user", so the first search would find it. The second includes the
    // closing quote of a JSON string, to find the user name stored as a value and not a longer
    // word that begins with it.
    for (const char* secret : {"secret", "user\""})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_NE(text.find(LastConnectionStore::accountKey("user")), std::string::npos);
}

// What makes the engine forget the last connection, in this run and the next.
TEST_F(LastConnection, SigningOutOrAnotherAccountClearsIt) {
    struct Row {
        const char* name;
        std::function<void(LastConnection&)> after;
    };
    // Each step takes the fixture as its argument, so the table needs no captures. The last row
    // shows that returning to the first account does not bring its connection back.
    const Row rows[] = {
        {"signed out", [](LastConnection& t) { t.signInAs(std::nullopt); }},
        {"another account in this run", [](LastConnection& t) { t.signInAs("other"); }},
        {"another account in the next run", [](LastConnection& t) { t.startRun("other"); }},
        {"another account, then back", [](LastConnection& t) {
             t.signInAs("other");
             t.signInAs("user");
         }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startRun("user");
        connectOnce(germanyWithoutBerlinOne());
        row.after(*this);
        // Checked before signing in again, so that the loss is due to the row's step alone. The
        // first account then finds nothing to reconnect to, reported as error 5041, and one more
        // run shows that nothing was written since.
        EXPECT_FALSE(manager->hasLastConnection());
        EXPECT_FALSE(std::filesystem::exists(file()));
        signInAs("user");
        EXPECT_EQ(reconnect(), "dial error 5041");
        startRun("user");
        EXPECT_FALSE(manager->hasLastConnection());
    }
}

TEST_F(LastConnection, ADamagedFileIsIgnoredAndTheNextConnectReplacesIt) {
    const std::string account = "\"" + LastConnectionStore::accountKey("user") + "\"";
    // The first three rows are wrong in syntax, in the outermost type and in the type of the
    // account. The others carry the right account key, so the account is not what rules them out:
    // it is the version, a city or target of the wrong type, a filter value that is not accepted,
    // or a fractional tag. The last is valid JSON, since blanks may follow the value, and is there
    // for its size of over 100 KiB.
    const std::string damaged[] = {
        "{ not json",
        "[]",
        R"({"version": 1, "account": 7, "properties": {}})",
        R"({"version": 2, "account": )" + account +
            R"(, "properties": {"target": {"country": "DE"}}})",
        R"({"version": 1, "account": )" + account +
            R"(, "properties": {"target": {"city": "Berlin"}}})",
        R"({"version": 1, "account": )" + account + R"(, "properties": {"target": []}})",
        R"({"version": 1, "account": )" + account +
            R"(, "properties": {"target": {"country": "DE"},
            "serverFilters": [{"nasIdentifier": "x", "filter": 9}]}})",
        R"({"version": 1, "account": )" + account +
            R"(, "properties": {"target": {"smartConnectTags": [0.5]}}})",
        R"({"version": 1, "account": )" + account +
            R"(, "properties": {"target": {"country": "DE"}}})" + std::string(100 * 1024, ' '),
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text.substr(0, 60));
        std::filesystem::create_directories(file().parent_path());
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the new engine looks for it.
        std::ofstream(file()) << text;
        startRun("user");
        EXPECT_FALSE(manager->hasLastConnection());
        EXPECT_EQ(reconnect(), "dial error 5041");
        // Connecting has to write over the damaged text; the next run can reconnect only if it
        // did.
        connectOnce(germanyWithoutBerlinOne());
        startRun("user");
        EXPECT_EQ(reconnect(), "connected UDP nas-12");
        std::filesystem::remove(file());
    }
}

TEST_F(LastConnection, KeptOnlyWhenTheConfigurationAsks) {
    startRun("user", false);
    connectOnce(germanyWithoutBerlinOne());
    // Within the run the connection is still remembered; only the file is missing, so the next run
    // knows nothing of it.
    EXPECT_TRUE(manager->hasLastConnection());
    EXPECT_FALSE(std::filesystem::exists(file()));
    startRun("user", false);
    EXPECT_FALSE(manager->hasLastConnection());
}

TEST(LastConnectionStore, EveryKindOfTargetComesBackAsItWasStored) {
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = 1002;
    city->name = "Frankfurt";
    city->country = "DE";
    auto country = countryRef("FR");
    country->name = "France";
    const std::shared_ptr<ZephProperties> targets[] = {
        ZephProperties::initWithCountry(country, protocol("IKEV")),
        ZephProperties::initWithCity(city, nullptr),
        ZephProperties::initWithDedicatedHostName("dip-7.vpn.test", protocol("TCP")),
        ZephProperties::initWithProtocol(protocol("UDP"), {0, 7}),
    };
    for (const auto& properties : targets) {
        properties->useLastSuccessfulDialedProtocol = true;
        properties->tertiaryProtocol = protocol("IPSEC");
        const auto json = LastConnectionStore::encode(*properties);
        SCOPED_TRACE(json.dump());
        const auto back = LastConnectionStore::decode(json);
        ASSERT_TRUE(back);
        // The objects are compared through their JSON, which covers each field that encode writes.
        // The connection method then confirms that the kind of target is the same.
        EXPECT_EQ(LastConnectionStore::encode(*back), json);
        EXPECT_EQ(connectionMethod(*back), connectionMethod(*properties));
    }
}

// Anything but a regular file in the file's place is read without following a link or waiting on
// a writer, and ignored with a line that quotes nothing of it. The next save puts a file in its
// place (a link is replaced, never followed); a folder stays, and the save says so.
TEST(LastConnectionStore, OnlyARegularFileIsReadAndASaveReplacesNoFolder) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir("zeph-last-connection");
    const std::string account = LastConnectionStore::accountKey("user");
    const auto properties = germanyWithoutBerlinOne();
    const fs::path stored = dir / "stored.json";
    LastConnectionStore(stored).save(account, *properties);
    const std::string storedText = textOf(stored);
    const fs::path damaged = dir / "damaged.json";
    // An opening quote without its end is not valid JSON, and the word secret is what the printed
    // lines are searched for.
    std::ofstream(damaged) << "\"secret-bytes";
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool replacedBySave;
    };
    // The link to a sound record tells following from not following: a load that followed it would
    // succeed.
    const Row rows[] = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"a link to the account's last connection",
         [&](const fs::path& p) { fs::create_symlink(stored, p); }, true},
        {"a link to a damaged file", [&](const fs::path& p) { fs::create_symlink(damaged, p); },
         true},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
    };
    const fs::path file = dir / "LastConnection.json";
    const LastConnectionStore store(file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make(file);
        // Standard output is captured for the whole process, so lines printed on the worker thread
        // are caught as well. Each capture must be ended before the next one starts.
        testing::internal::CaptureStdout();
        const bool loaded = withinDeadline(file, [&] { return bool(store.load(account)); });
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_NE(printed.find(file.string() + " is not a regular file; it is ignored"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;

        testing::internal::CaptureStdout();
        withinDeadline(file, [&] { store.save(account, *properties); });
        printed = testing::internal::GetCapturedStdout();
        // symlink_status looks at the entry itself. Asking is_regular_file about the path would
        // follow a link left in place and take its target for the new file.
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(file)), row.replacedBySave) << printed;
        EXPECT_EQ(bool(store.load(account)), row.replacedBySave);
        EXPECT_EQ(printed.find(file.string() + " cannot be saved") != std::string::npos,
                  !row.replacedBySave)
            << printed;
        EXPECT_EQ(textOf(stored), storedText);
        EXPECT_EQ(textOf(damaged), "\"secret-bytes");
        // Removes a file, a folder or a link, but not what a link points to, so the next row finds
        // the path free.
        fs::remove_all(file);
    }
}

// A damaged file is named in one line that quotes at most 80 characters of its text, with
// nothing in it that breaks or disguises the line.
TEST(LastConnectionStore, ADamagedFileIsReportedWithAShortQuoteOfItsText) {
    testsupport::TempDir dir("zeph-last-connection");
    const std::filesystem::path file = dir / "LastConnection.json";
    const std::string filler(60 * 1024, 'x');
    // In turn: a string with no end, a long number followed by junk, a delete character and a
    // right-to-left override ahead of the filler, and a raw line break inside a string. Quoting
    // such a text whole would break the limits below.
    const std::string rows[] = {
        "{\"version\": 1, \"account\": \"" + filler,
        "[" + std::string(60 * 1024, '7') + ".x]",
        "{\"account\": \"\x7f\u202e" + filler,
        "{\"version\": 1, \"account\": \"a\", \"properties\": {\"target\": {\"country\": \"" +
            filler + "\n\"}}",
    };
    for (const auto& text : rows) {
        SCOPED_TRACE(text.substr(0, 40));
        std::ofstream(file, std::ios::trunc) << text;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LastConnectionStore(file).load("a"));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(printed.starts_with("ZephSDK: the last connection in " + file.string() +
                                        " is damaged ("))
            << printed.substr(0, 300);
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed.substr(0, 300);
        EXPECT_LT(printed.size(), file.string().size() + 400) << printed.substr(0, 600);
        // Length of the longest unbroken run of c: for "axxbx" and 'x' the run goes 0, 1, 2, 0, 1
        // and the result is 2.
        const auto longestRun = [&](char c) {
            std::size_t run = 0, longest = 0;
            for (char p : printed)
                longest = std::max(longest, run = p == c ? run + 1 : 0);
            return longest;
        };
        EXPECT_LE(longestRun('x'), 80u);
        EXPECT_LE(longestRun('7'), 80u);
        EXPECT_EQ(printed.find('\x7f'), std::string::npos);
        EXPECT_EQ(printed.find("\u202e"), std::string::npos);
    }
}
