/*
 * Tests a store that puts a time limit on a slow or stuck keyring, so that the caller waits at
 * most about one time-out. GatedStore stands in for the keyring: the tests close its gate to make
 * calls hang, open it to let them finish, and count how many arrived. The last test repeats the
 * hang with a real keyring daemon stopped by a signal. In each case the store must report itself
 * unresponsive while a call is stuck and recover once that call is answered.
 */
#include "platform/keychain/TimeLimitedSecretStore.h"
#include "platform/keychain/KeychainWrapper.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

using namespace std::chrono_literals;
using platform::InMemorySecretStore;
using platform::SecretStore;
using platform::TimeLimitedSecretStore;
using Clock = std::chrono::steady_clock;

namespace {

// An in-memory keyring that counts its calls and, while held, answers none of them.
class GatedStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& prefix, const std::string& key) override {
        pass();
        return items.get(prefix, key);
    }
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override {
        pass();
        return items.set(prefix, key, value);
    }
    bool remove(const std::string& prefix, const std::string& key) override {
        pass();
        return items.remove(prefix, key);
    }

    // Calls already past the gate are not affected; only those that reach pass() afterwards block.
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        std::lock_guard lock(mutex);
        held = false;
        opened.notify_all();
    }

    std::atomic<int> calls{0};
    // Public so that a test can fill or inspect the keyring directly, without being counted or
    // held at the gate.
    InMemorySecretStore items;

private:
    void pass() {
        // Counted before the wait, so a call stuck at the gate is included in calls.
        ++calls;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return !held; });
    }

    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
};

Clock::duration timed(const std::function<void()>& call) {
    const auto started = Clock::now();
    call();
    return Clock::now() - started;
}

// Polls for about 10 seconds (1000 times 10 ms) plus the time the condition itself takes. The
// condition may run many times, so one with side effects must bear repeating.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST(TimeLimitedSecretStore, AKeyringThatNeverAnswersCostsOneTimeOutThenFailsAtOnce) {
    const auto inner = std::make_shared<GatedStore>();
    ASSERT_TRUE(inner->items.set("UserPreferences", "token", "old"));
    TimeLimitedSecretStore store(inner, 300ms);
    inner->hold();

    struct Case {
        const char* name;
        std::function<bool()> call; // true when the call reported a failure
    };
    const std::vector<Case> cases = {
        {"lookup", [&] { return !store.get("UserPreferences", "token"); }},
        {"store", [&] { return !store.set("UserPreferences", "token", "new"); }},
        {"remove", [&] { return !store.remove("UserPreferences", "token"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        const auto first = timed([&] { failed = c.call(); });
        EXPECT_TRUE(failed);
        // The loop takes the cases by reference, so comparing addresses picks out the first one.
        // Only that call pays the 300 ms; the upper bound of 250 ms for the others lies below the
        // time-out, so a second wait would fail the test.
        if (&c == &cases.front()) {
            EXPECT_GE(first, 300ms);
            EXPECT_LT(first, 3s);
        } else {
            EXPECT_LT(first, 250ms); // known unresponsive: no second wait
        }
        EXPECT_TRUE(store.isUnresponsive());
    }
    store.prefetch("UserPreferences", "other"); // nothing queued behind the stuck call
    // Only the lookup reached the keyring: the store, the remove and the prefetch were turned away
    // before it.
    EXPECT_EQ(inner->calls, 1);

    // Once the keyring answers, calls go through again; nothing refused was written.
    inner->release();
    ASSERT_TRUE(eventually([&] { return !store.isUnresponsive(); }));
    // Still the old value, which shows that neither the refused store nor the refused remove was
    // carried out later.
    EXPECT_EQ(store.get("UserPreferences", "token"), "old");
    EXPECT_TRUE(store.set("UserPreferences", "token", "new"));
    EXPECT_EQ(inner->items.get("UserPreferences", "token"), "new");
}

TEST(TimeLimitedSecretStore, ValuesReadOrWrittenAreAnsweredFromMemory) {
    const auto inner = std::make_shared<GatedStore>();
    inner->items.set("AppPreferences", "a", "1");
    inner->items.set("AppPreferences", "b", "2");
    TimeLimitedSecretStore store(inner, 2s);

    store.prefetch("AppPreferences", "a");
    // No get has asked for this value yet, so the one call counted is the prefetch's own.
    ASSERT_TRUE(eventually([&] { return inner->calls == 1; }));
    EXPECT_EQ(store.get("AppPreferences", "b"), "2");
    EXPECT_TRUE(store.set("AppPreferences", "c", "3"));
    // Taken before the gate closes; an unchanged count after the three reads shows that none of
    // them reached the keyring.
    const int calls = inner->calls;

    // The keyring is stuck now, yet every value known in memory still answers at once.
    inner->hold();
    EXPECT_EQ(store.get("AppPreferences", "a"), "1");
    EXPECT_EQ(store.get("AppPreferences", "b"), "2");
    EXPECT_EQ(store.get("AppPreferences", "c"), "3");
    EXPECT_EQ(inner->calls, calls);

    // A write that did not take forgets the old value rather than answering it.
    EXPECT_FALSE(store.set("AppPreferences", "a", "changed"));
    // The timed-out write is still pending, so neither "1" nor "changed" is known to be right, and
    // the store answers with nothing.
    EXPECT_EQ(store.get("AppPreferences", "a"), std::nullopt);
    inner->release();
    // The late write did take: the keyring and the store agree again.
    ASSERT_TRUE(eventually([&] { return !store.isUnresponsive(); }));
    EXPECT_EQ(store.get("AppPreferences", "a"), "changed");
    EXPECT_TRUE(store.remove("AppPreferences", "a"));
    EXPECT_EQ(store.get("AppPreferences", "a"), std::nullopt);
    // Read past the store, to show that the removal reached the keyring and not just the memory.
    EXPECT_EQ(inner->items.get("AppPreferences", "a"), std::nullopt);
}

// A real Secret Service that stops answering: a gnome-keyring of the test's own on a private
// bus, frozen with SIGSTOP while the store asks it.
TEST(TimeLimitedSecretStore, AFrozenSecretServiceDoesNotHoldTheCallerPastTheTimeOut) {
    if (!std::getenv("VELMORA_SECRET_SERVICE"))
        GTEST_SKIP() << "no keyring daemon to run (run through scripts/test)";
    // The variables below must be set before the daemon is spawned, because it inherits environ,
    // and before the stores are used, so that both sides meet on the private bus. The temporary
    // home keeps the daemon away from the user's own keyring files.
    testsupport::PrivateBus bus;
    testsupport::TempDir home;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    std::filesystem::create_directories(home.path() / "data");

    // With --unlock the daemon reads the keyring password from its standard input, which this pipe
    // supplies.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The child must not keep a copy of the write end: it would hold its own input open and never
    // see the end of the password.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock",
                          "--components=secrets", nullptr};
    pid_t daemon = 0;
    ASSERT_EQ(posix_spawnp(&daemon, argv[0], &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_EQ(::write(input[1], "velmora-test", 12), 12);
    ::close(input[1]);

    TimeLimitedSecretStore store(
        std::make_shared<platform::SecretServiceStore>("com.velmora.app.mac.tests"), 1s);
    // Answering: the first write goes through once the daemon owns its name.
    ASSERT_TRUE(eventually([&] { return store.set("UserPreferences", "frozen", "value"); }));

    ::kill(daemon, SIGSTOP);
    // A stopped process keeps its connection and its name on the bus, so a request is neither
    // refused nor answered, and only the time-out ends the wait.
    TimeLimitedSecretStore fresh( // nothing in memory: it has to ask the keyring
        std::make_shared<platform::SecretServiceStore>("com.velmora.app.mac.tests"), 1s);
    // Starts with a value so that the nullopt expected below can only come from the call.
    std::optional<std::string> read = "unset";
    const auto waited = timed([&] { read = fresh.get("UserPreferences", "frozen"); });
    EXPECT_EQ(read, std::nullopt);
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(fresh.isUnresponsive());

    ::kill(daemon, SIGCONT);
    // The resumed daemon answers the request it was sent while frozen, which lets the store call
    // the keyring again.
    ASSERT_TRUE(eventually([&] { return !fresh.isUnresponsive(); }));
    EXPECT_EQ(fresh.get("UserPreferences", "frozen"), "value");
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
}
