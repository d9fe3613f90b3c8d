#include "platform/keychain/KeychainWrapper.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::KeychainWrapper;

namespace {

bool haveKeyring() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::getenv("VELMORA_SECRET_SERVICE");
}

// Every message GLib logs in this process (libsecret's and GIO's too), unfiltered, as
// "<domain>-<LEVEL> <message>". GLib takes one writer per process, before its first message.
class GlibLog {
public:
    static GlibLog& caught() {
        static GlibLog log;
        return log;
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Those GLib prints without being asked to (errors, criticals, warnings and messages; its
    // debug and info lines, libsecret's remote errors among them, only with G_MESSAGES_DEBUG).
    std::vector<std::string> shownLines() const {
        std::vector<std::string> shown;
        for (const auto& line : lines())
            if (line.find("-DEBUG ") == std::string::npos &&
                line.find("-INFO ") == std::string::npos)
                shown.push_back(line);
        return shown;
    }

private:
    GlibLog() { g_log_set_writer_func(&GlibLog::write, this, nullptr); }

    static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer self) {
        std::string domain = "?", message;
        for (gsize i = 0; i < count; ++i) {
            const std::string_view key = fields[i].key;
            const auto* value = static_cast<const char*>(fields[i].value);
            const std::string text =
                fields[i].length < 0 ? std::string(value) : std::string(value, fields[i].length);
            if (key == "GLIB_DOMAIN")
                domain = text;
            else if (key == "MESSAGE")
                message = text;
        }
        const char* name = (level & G_LOG_LEVEL_ERROR)      ? "ERROR"
                           : (level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL"
                           : (level & G_LOG_LEVEL_WARNING)  ? "WARNING"
                           : (level & G_LOG_LEVEL_MESSAGE)  ? "Message"
                           : (level & G_LOG_LEVEL_INFO)     ? "INFO"
                                                            : "DEBUG";
        auto* log = static_cast<GlibLog*>(self);
        std::lock_guard lock(log->mutex_);
        log->lines_.push_back(domain + "-" + name + " " + message);
        return G_LOG_WRITER_HANDLED;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace

TEST(KeychainWrapper, PrefixesKeepStoresApartAndRemoveForgets) {
    auto store = std::make_shared<platform::InMemorySecretStore>();
    KeychainWrapper user("UserPreferences", store);
    KeychainWrapper app("AppPreferences", store);
    EXPECT_TRUE(user.set("secret-1", "com.velmora.app.mac.password"));
    EXPECT_EQ(user.string("com.velmora.app.mac.password"), "secret-1");
    EXPECT_EQ(app.string("com.velmora.app.mac.password"), std::nullopt);
    EXPECT_TRUE(user.removeObject("com.velmora.app.mac.password"));
    EXPECT_EQ(user.string("com.velmora.app.mac.password"), std::nullopt);
}

TEST(KeychainWrapper, TestsStartWithAnInMemoryDefaultStore) {
    KeychainWrapper wrapper("AppPreferences");
    wrapper.set("token", "DEV_API_vpn");
    EXPECT_EQ(testsupport::testKeychain()->get("AppPreferences", "DEV_API_vpn"), "token");
}

// Runs against the real Secret Service that scripts/test starts inside its D-Bus session.
TEST(SecretServiceStore, RoundTripThroughTheRealSecretService) {
    if (!haveKeyring())
        GTEST_SKIP() << "no session bus with a keyring (run through scripts/test)";
    auto store = std::make_shared<platform::SecretServiceStore>("com.velmora.app.mac.tests");
    KeychainWrapper wrapper("UserPreferences", store);
    const std::string key = "roundtrip." + std::to_string(::getpid());
    ASSERT_TRUE(wrapper.set("s3cr\xC3\xA9t with spaces", key));
    EXPECT_EQ(wrapper.string(key), "s3cr\xC3\xA9t with spaces");
    ASSERT_TRUE(wrapper.set("second value", key)); // replaces, not duplicates
    EXPECT_EQ(wrapper.string(key), "second value");
    EXPECT_EQ(KeychainWrapper("AppPreferences", store).string(key), std::nullopt);
    EXPECT_TRUE(wrapper.removeObject(key));
    EXPECT_EQ(wrapper.string(key), std::nullopt);
}

// Signing out removes the account's secrets while another part of the program (or a second
// copy of it) may be removing the same ones, and signing in removes them again when they are
// gone: every removal succeeds, GLib logs nothing, and a secret that is not there is removed
// without a line.
TEST(SecretServiceStore, RemovingWhatIsGoneOrGoingSucceedsQuietly) {
    if (!haveKeyring())
        GTEST_SKIP() << "no session bus with a keyring (run through scripts/test)";
    GlibLog& glib = GlibLog::caught();
    const std::string application = "com.velmora.app.mac.tests." + std::to_string(::getpid());
    auto one = std::make_shared<platform::SecretServiceStore>(application);
    auto other = std::make_shared<platform::SecretServiceStore>(application);
    const std::vector<std::string> keys = {"vpnPassword", "loginPassword", "firestoreToken"};

    testing::internal::CaptureStdout();
    for (int round = 0; round < 4; ++round) {
        for (const auto& key : keys)
            ASSERT_TRUE(one->set("UserPreferences", key, "secret"));
        // Sign-out: both remove every secret at the same time.
        std::vector<int> removedHere, removedThere;
        std::thread second([&] {
            for (const auto& key : keys)
                removedThere.push_back(other->remove("UserPreferences", key));
        });
        for (const auto& key : keys)
            removedHere.push_back(one->remove("UserPreferences", key));
        second.join();
        EXPECT_EQ(removedHere, std::vector<int>(keys.size(), 1)) << "round " << round;
        EXPECT_EQ(removedThere, std::vector<int>(keys.size(), 1)) << "round " << round;
        // Sign-in: removed again, though nothing is there.
        for (const auto& key : keys) {
            EXPECT_TRUE(one->remove("UserPreferences", key));
            EXPECT_EQ(one->get("UserPreferences", key), std::nullopt);
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "a removal that finds nothing says nothing";
    EXPECT_EQ(glib.shownLines(), std::vector<std::string>{})
        << ::testing::PrintToString(glib.lines());
}
