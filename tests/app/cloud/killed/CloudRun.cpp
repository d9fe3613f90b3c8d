// One run of the program's cloud content, for the rows that kill it: the production document
// store (its cache "CloudDocuments.sqlite" in the folder) and the cloud sync service, signed in
// for the VPN user "alice", filling the message store "Velmora.sqlite" in the folder, on a main
// queue of its own, until SIGTERM ends it as a quit does (exit status 0).
//
//   cloud-run <folder> <cloud host URL> <project id> <custom token> [<message id>]
//
// With a message id, the run kills itself (SIGKILL) while the message listener takes that
// message: a second after its analytics event is sent, in the middle of the listener's batch.

#include "app/cloud/CloudConfiguration.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/HttpDocumentStore.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The analytics client: ends the run in the middle of the batch that takes the message.
class KillingTracking : public EventTracking {
public:
    explicit KillingTracking(std::optional<std::string> killAt) : killAt_(std::move(killAt)) {}

    void setGeolocateByIP(bool) override {}
    bool geolocateByIP() const override { return false; }
    void startTimer(const std::string&) override {}
    void send(const std::string& event, const std::optional<Properties>& properties) override {
        if (!killAt_ || event != "app_receive_notification" || !properties ||
            properties->value("message_id", "") != *killAt_)
            return;
        std::printf("cloud-run: killed while taking %s\n", killAt_->c_str());
        std::fflush(stdout);
        // What else runs meanwhile (the cache's queue) has its time, as it would on a slow disk.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::raise(SIGKILL);
    }
    void identify(const std::string&, bool) override {}
    void registerCommonProperties(const Properties&) override {}
    void clearCommonProperties() override {}
    void resetIdentity() override {}

private:
    std::optional<std::string> killAt_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: cloud-run <folder> <host URL> <project> <token> [<id>]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    // SIGTERM is waited for below, not taken by its default action.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    platform::UserDefaults::resetStandardForTesting();
    platform::KeychainWrapper::setDefaultStore(std::make_shared<platform::InMemorySecretStore>());
    platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
        platform::Bundle::builtInfoDictionary(), std::vector<fs::path>{folder / "resources"}));
    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    MainQueue::install(mainQueue);
    EventTracking::setMainInstance(std::make_shared<KillingTracking>(
        argc > 5 ? std::optional<std::string>(argv[5]) : std::nullopt));
    auto coreData = std::make_shared<CoreDataService>(folder / "Velmora.sqlite",
                                                      CloudStoreSchema::migrations());
    CoreDataService::setSharedForTesting(coreData);

    platform::HttpClient http;
    HttpDocumentStore::Options options;
    options.configuration = CloudConfiguration{argv[2], argv[3]};
    options.executor = mainQueue;
    options.http = &http;
    options.cacheFile = folder / "CloudDocuments.sqlite";
    options.keychain = std::make_shared<platform::InMemorySecretStore>();
    options.timeout = std::chrono::seconds(5);
    options.backoff = {std::chrono::milliseconds(200), std::chrono::seconds(2), 2.0};
    auto store = HttpDocumentStore::create(options);
    std::optional<CloudSyncService> sync;
    mainQueue->sync([&] {
        User().setVpnUsername("alice");
        User().setUuid("uuid-1");
        User().setLoggedIn(true);
        User().setCloudToken("stored");
        User().setReadNotificationsFromCloudCache(false);
        sync.emplace(CloudSyncService::Dependencies{store, nullptr, nullptr});
        // The session the store kept from an earlier run, here signed in afresh.
        store->signInWithCustomToken(argv[4], [&](const std::optional<platform::Error>& error) {
            if (error)
                std::printf("cloud-run: the sign-in failed: %s\n", error->message.c_str());
            else
                sync->startCloudSync();
            std::fflush(stdout);
        });
    });

    int signal = 0;
    sigwait(&quit, &signal);
    mainQueue->sync([&] {
        sync.reset();
        store.reset();
    });
    CoreDataService::setSharedForTesting(nullptr);
    std::printf("cloud-run: quit\n");
    return 0;
}
