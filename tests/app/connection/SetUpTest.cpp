/*
 * Checks what ZephEngineSetup gives an engine and the account server client: the signed-in user's
 * credentials, a state listener, and the check for a running tunnel before the public address is
 * looked up again. After startEngine the fixture's engine already has its credentials and
 * listener; the tests then call configure again with other users or engines to see what changes.
 * Lookups, error reports and keychain reads are counted, so many expectations compare a counter
 * before and after a step. Time moves through the executor, which has to be advanced or drained
 * before later work is judged.
 */
#include "app/connection/ZephEngineSetup.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"
#include "tests/app/connection/ConnectionTestSupport.h"

using namespace connectiontest;

namespace {

// Another store's items, with its reads counted.
class CountingSecretStore final : public platform::SecretStore {
public:
    explicit CountingSecretStore(std::shared_ptr<platform::SecretStore> inner)
        : inner_(std::move(inner)) {}
    std::optional<std::string> get(const std::string& prefix, const std::string& key) override {
        // Counted before the inner store is asked, so a read that finds nothing counts as well.
        ++reads;
        return inner_->get(prefix, key);
    }
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override {
        return inner_->set(prefix, key, value);
    }
    bool remove(const std::string& prefix, const std::string& key) override {
        return inner_->remove(prefix, key);
    }
    int reads = 0;

private:
    std::shared_ptr<platform::SecretStore> inner_;
};

TEST_F(ConnectionTest, SetUpGivesTheEngineTheSignedInUsersCredentials) {
    startEngine();
    ASSERT_TRUE(engine->zephCredential());
    EXPECT_EQ(engine->zephCredential()->username(), "vpnuser");
    EXPECT_EQ(engine->zephCredential()->password(), "vpn-secret");
    EXPECT_TRUE(hub->reports.empty());
    const auto first = ZephEngineSetup::stateListener();
    ASSERT_TRUE(first);

    // Signed in without a password: reported, no credentials; a new listener replaces the old.
    user.setVpnPassword(std::nullopt);
    auto other = zephsdk::ZephManager::create(std::make_shared<zephcore::ZephConfiguration>(),
                                              engineSettings(nullptr));
    ZephEngineSetup::configure(user, other);
    EXPECT_FALSE(other->zephCredential());
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(hub->reports[0].message, "Zeph Credentials Nil or Empty");
    EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Info);
    EXPECT_NE(ZephEngineSetup::stateListener(), first);

    // Signed out: nothing is reported, and the keychain is not asked (the program's start would
    // wait for its first answer).
    const auto keychain =
        std::make_shared<CountingSecretStore>(platform::KeychainWrapper::defaultStore());
    const User counted(platform::UserDefaults::standard(),
                       platform::KeychainWrapper(User::keychainPrefix, keychain));
    // Written through the fixture's user and read back through counted, whose store wraps the same
    // default one.
    user.setVpnPassword("vpn-secret");
    const auto newEngine = [this] {
        return zephsdk::ZephManager::create(std::make_shared<zephcore::ZephConfiguration>(),
                                            engineSettings(nullptr));
    };
    const auto signedIn = newEngine();
    ZephEngineSetup::configure(counted, signedIn);
    ASSERT_TRUE(signedIn->zephCredential());
    // Shows that the counter sees the reads made by configure; without this the zero for the
    // signed-out user would prove nothing.
    EXPECT_GT(keychain->reads, 0);
    user.setLoggedIn(false);
    // Cleared so that the count below belongs to the signed-out configure alone.
    keychain->reads = 0;
    const auto signedOut = newEngine();
    ZephEngineSetup::configure(counted, signedOut);
    EXPECT_FALSE(signedOut->zephCredential());
    EXPECT_EQ(keychain->reads, 0);
    // Still the single report of the missing password: neither of the two later calls to configure
    // added one.
    EXPECT_EQ(hub->reports.size(), 1u);
}

TEST_F(ConnectionTest, InitialisationAnnouncesTheEngineAndRefreshesThePublicIpOnce) {
    // The first lookup has to fail, so that publicIpAddressUpdated stays false and the next
    // announcement has a reason to try again.
    publicIp->answer = false;
    startEngine();
    EXPECT_FALSE(zeph->isInitialized());
    executor->advance(300ms);
    EXPECT_EQ(recorder->takeNames(), Lines{"ZephSDKInitialized"});
    // A model that starts from now on can ask instead of waiting for the signal.
    EXPECT_TRUE(zeph->isInitialized());
    EXPECT_EQ(publicIp->lookups, 1);
    EXPECT_FALSE(ZephEngineSetup::stateListener()->publicIpAddressUpdated);

    // Told again (a new delegate), it tries again; once a lookup succeeded it stops asking.
    publicIp->answer = true;
    // The engine is already initialised, so configuring it again is enough to bring the second
    // lookup, from 1 to 2.
    ZephEngineSetup::configure(user, engine);
    executor->runUntilIdle();
    EXPECT_EQ(publicIp->lookups, 2);
    EXPECT_TRUE(ZephEngineSetup::stateListener()->publicIpAddressUpdated);
    // The announcement is repeated by hand; with the flag now true the count stays at 2.
    ZephEngineSetup::stateListener()->zephManagerDidInitialized(*engine);
    executor->runUntilIdle();
    EXPECT_EQ(publicIp->lookups, 2);
    EXPECT_EQ(publicIp->offMain, 0);

    // Nor while the tunnel is up.
    ZephEngineSetup::stateListener()->publicIpAddressUpdated = false;
    connectToGermany();
    runUntilConnected();
    // The flag was cleared before connecting, so only the running tunnel can hold this lookup
    // back.
    ZephEngineSetup::stateListener()->zephManagerDidInitialized(*engine);
    executor->runUntilIdle();
    EXPECT_EQ(publicIp->lookups, 2);
}

TEST_F(ConnectionTest, TheAccountServerClientAsksTheEngineBeforeRefreshingThePublicIp) {
    startEngine();
    executor->advance(300ms);
    // Start-up has made a lookup of its own, so the cycles below are judged by the difference.
    const int before = publicIp->lookups;
    ZephEngineSetup::connectNetworking(*networking, std::make_shared<ZephManagerAdapter>(engine));
    networking->startListening();
    // One loss and return of the network. The executor is drained after each half, so the loss is
    // handled before the return is announced.
    auto cycle = [&] {
        setReachable(false);
        executor->runUntilIdle();
        setReachable(true);
        executor->runUntilIdle();
    };
    cycle();
    EXPECT_EQ(publicIp->lookups, before + 1);
    connectToGermany();
    runUntilConnected();
    cycle();
    EXPECT_EQ(publicIp->lookups, before + 1) << "no refresh through the tunnel";
}

TEST_F(ConnectionTest, RecipesMakeNewObjectsOverTheSameStoredData) {
    EXPECT_FALSE(makeZeph()) << "no engine yet";
    startEngine();
    auto one = makeZeph();
    auto two = makeZeph();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(one->networkingManager, networking);
    // Written through one object and read through the other: the two share stored data, not state
    // in memory.
    one->appPreference.setOnGoingConnectionId("1.5");
    EXPECT_EQ(two->appPreference.onGoingConnectionId(), "1.5");
    one->preservedPreferences.setEnableIKS(true);
    EXPECT_TRUE(two->preservedPreferences.enableIKS());

    auto tracker = makeEventTracker();
    EXPECT_EQ(tracker.tracker, tracking);
    EXPECT_TRUE(tracking->common.contains("app_release_code"));
}

} // namespace
