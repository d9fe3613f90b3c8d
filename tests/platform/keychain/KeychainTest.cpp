#include "platform/keychain/KeychainWrapper.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::KeychainWrapper;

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
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !std::getenv("VELMORA_SECRET_SERVICE"))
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
