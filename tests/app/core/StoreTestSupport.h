/*
 * Gives tests that read settings, secrets, keys and bundle facts a set of process-wide stores of
 * their own. The fixture puts its stores in place in SetUp and hands the defaults, the bundle, the
 * keychain and the appearance provider back in TearDown, so the code under test reaches them
 * through its usual global accessors. Since that state belongs to the whole process, tests built
 * on it cannot share a process in parallel. The free helpers shorten the building and comparing of
 * test values.
 */
#pragma once

#include "app/core/AppearanceProvider.h"
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace storetest {

inline constexpr const char* bundleId = "com.velmora.app.mac";
inline constexpr const char* apiSalt = "s4lt";

// An appearance provider whose answer the test sets.
class FakeAppearanceProvider : public AppearanceProvider {
public:
    // std::nullopt makes a provider that is installed but has no answer, which is a different case
    // from installing none, as SetUp does.
    explicit FakeAppearanceProvider(std::optional<Appearance> appearance)
        : appearance_(appearance) {}
    std::optional<Appearance> effectiveAppearance() const override { return appearance_; }

private:
    std::optional<Appearance> appearance_;
};

// Everything a notification observer received.
class Recorder {
public:
    // The callback keeps this object's address, so a recorder must stay where it was built for as
    // long as it observes.
    explicit Recorder(const std::string& name = {}) {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            name, [this](const platform::Notification& n) { received.push_back(n); });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& n : received)
            list.push_back(n.name);
        return list;
    }
    std::vector<platform::Notification> received;

private:
    // Declared last and so destroyed first, before the vector that the callback appends to.
    platform::ObserverToken token_;
};

// The display name is derived from the id: server("us1") is called "Name us1" and has the code
// "US".
inline std::shared_ptr<ZephBPC::Server> server(const std::string& id,
                                               const std::string& code = "US") {
    return std::make_shared<ZephBPC::Server>(id, "Name " + id, ZephBPC::ServerType::Country, code);
}

// Order and duplicates are kept, so a test can compare a sorted or filtered list with plain ids.
// No entry may be null.
inline std::vector<std::string> ids(const std::vector<std::shared_ptr<ZephBPC::Server>>& list) {
    std::vector<std::string> result;
    for (const auto& s : list)
        result.push_back(s->id);
    return result;
}

inline platform::Data bytes(const std::string& text) {
    return platform::Data(text.begin(), text.end());
}

// Each test gets an empty standard defaults database in a config folder of its own, an empty
// keychain, a bundle with known build facts, a keys file with a known API salt, no appearance
// provider and English as the environment's language.
class StoreTest : public testing::Test {
protected:
    // A derived fixture that overrides SetUp must call this one first, or its test runs on
    // whatever stores were installed before it.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        // Comes after XDG_CONFIG_HOME is set, so that the database opened next belongs to this
        // test's folder.
        platform::UserDefaults::resetStandardForTesting();
        keychain = std::make_shared<platform::InMemorySecretStore>();
        platform::KeychainWrapper::setDefaultStore(keychain);
        useBundle(info(), {resources.path()});
        writeStrings("en", R"({"appearance.system.default": "System Default",
            "appearance.light": "Light", "appearance.dark": "Dark"})");
        const auto keys = home / "keys.json";
        // The salt is pasted in unescaped, giving {"aPISalt": "s4lt"}; one with a quote or a
        // backslash would break the JSON. The temporary stream closes at the end of the statement,
        // so the file is complete before it is used.
        std::ofstream(keys) << R"({"aPISalt": ")" << apiSalt << R"("})";
        ::chmod(keys.c_str(), 0600);
        VelmoraKeys::setKeysFile(keys);
        AppearanceProvider::install(nullptr);
        // A screen test's layout variant runs in the variant's language.
        if (const char* variant = std::getenv("VELMORA_LAYOUT_VARIANT"); !variant || !*variant) {
            // These three take precedence over LANG for messages, so the LANG set below would have
            // no effect while one of them remained.
            for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
                ::unsetenv(variable);
            ::setenv("LANG", "en_US.UTF-8", 1);
        }
    }

    // Both temporary folders are members and outlive this call, so the stores are let go of while
    // their folders still exist.
    void TearDown() override {
        platform::UserDefaults::resetStandardForTesting();
        ::setenv("XDG_CONFIG_HOME", (testsupport::testHome() / "config").c_str(), 1);
        platform::Bundle::setMainForTesting(nullptr);
        platform::KeychainWrapper::setDefaultStore(testsupport::testKeychain());
        AppearanceProvider::install(nullptr);
    }

    // Returned by value: a test can change one entry and pass the result to useBundle without
    // touching another test's facts.
    static platform::Bundle::InfoDictionary info() {
        return {{"CFBundleShortVersionString", std::string("2.5.0")},
                {"CFBundleVersion", std::string("17")},
                {"Release Code", std::string("QA")},
                {"Data Store Version", std::int64_t{4}},
                {"Application Bundle identifier", std::string(bundleId)}};
    }

    // Replaces the whole main bundle. Pass resources.path() among the folders if the tables from
    // writeStrings are still to be found.
    void useBundle(platform::Bundle::InfoDictionary values,
                   std::vector<std::filesystem::path> resourceDirs) {
        platform::Bundle::setMainForTesting(
            std::make_shared<platform::Bundle>(std::move(values), std::move(resourceDirs)));
    }

    // Each table gets a file name of its own: string tables are read once per file.
    void writeStrings(const std::string& language, const std::string& json) {
        std::filesystem::create_directories(resources / "strings");
        std::ofstream(resources / "strings" / (language + ".json")) << json;
    }

    // Asks anew on each call, so a test that resets the defaults midway does not keep a reference
    // to the old database.
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    testsupport::TempDir home{"velmora-store"};
    testsupport::TempDir resources{"velmora-resources"};
    // The same store that KeychainWrapper was given, so a test can plant or inspect secrets
    // directly.
    std::shared_ptr<platform::InMemorySecretStore> keychain;
};

} // namespace storetest
