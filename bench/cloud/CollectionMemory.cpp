// The memory that the largest message collection the program takes costs it, of each shape. The
// production document store (persistence on: its cache file in a private folder) and the cloud
// sync service's message listener (each message stored in the message store, "Velmora.sqlite",
// with its analytics event to a client that counts them) take, over loopback, the listen events
// of a child process, so that only the application's side is measured. Each scenario runs in a
// process of its own and prints, beside the resident memory before its first event, the peak
// while its events are taken and what is held 2 s after:
// - "tiny", "short", "ordinary": "changes" events adding 10,000 documents of one short field,
//   10,000 of the shortest messages, or 5,000 ordinary messages each, until the collection is
//   past the store's bound (HttpDocumentStore::maxCollectionDocuments and
//   maxCollectionBytes): the events past it are refused, the collection stays at what was taken;
// - "restate": a state of 25,000 ordinary messages (the largest collection of them an event
//   holds within the bound), then one in which every message changed;
// - "flood": 20 "changes" events adding 100,000 new documents of one short field each (4.9 MB
//   of text an event), each of them past the bound;
// - "number": a message beside a key the application does not read, holding a number of
//   30 MiB;
// - "name": a document whose name is 20 MiB long;
// - "cache": a start over a cache left holding 500,000 documents of one short field (what an
//   earlier version could leave), the service holding one message;
// - "start": a start over a cache of 12,000 ordinary messages that a run left as it ended,
//   having stored them, the service holding the same.
// Every scenario ends with an event that changes only the marker document; the figures are
// taken once it is in. Limit for every peak: collectionPeakLimitMB over the level before. The
// program ends with status 1 when a figure is over it. `bench_cloud_collection <scenario>` runs
// one.

#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/DocumentCache.h"
#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/HttpDocumentStore.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracker.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "bench/cloud/BenchEvents.h"
#include "bench/cloud/MemoryScenarios.h"
#include "bench/support/LoopbackServer.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace benchevents;

namespace {

// The most the program's resident memory may grow over the level before while it takes the
// largest collection of any shape.
constexpr double collectionPeakLimitMB = 256;
const std::string collection = "nc_mac";
using memoryscenarios::mb;
using memoryscenarios::resetPeak;
using memoryscenarios::statusMB;

std::string tinyDocument(const std::string& id) {
    return "{\"name\": \"" + collection + "/" + id +
           "\", \"fields\": {\"title\": " + text("A short title") + "}}";
}

// A "changes" event adding `count` documents made by `document` (numbered from `first`), and the
// marker n.
std::string addingEvent(int n, int first, int count,
                        const std::function<std::string(int)>& document) {
    std::string data = "{\"documents\": [" + marker(collection, n);
    for (int i = first; i < first + count; ++i)
        data += ", " + document(i);
    return event("changes", data + "], \"removed\": []}");
}

std::string markerEvent(int n) {
    return event("changes", "{\"documents\": [" + marker(collection, n) + "], \"removed\": []}");
}

struct Scenario {
    const char* name;
    int events; // the last one changes only the marker
    // The event numbered n (1 to events - 1).
    std::function<std::string(int n)> event;
    // What the start finds: nothing cached, a cache that an earlier version left holding 500,000
    // documents, or 12,000 ordinary messages cached by a run that ended cleanly, which the
    // service holds too.
    enum class Start { empty, oversizedCache, messages };
    Start start = Start::empty;
};

// The 12,000 ordinary messages of the "start" scenario, as the service sends them.
std::string startMessage(int i) {
    return message(collection, "m" + std::to_string(i), i, false);
}

std::vector<Scenario> scenarios() {
    const auto adding = [](int perEvent, std::function<std::string(int)> document) {
        return [perEvent, document](int n) {
            return addingEvent(n, (n - 1) * perEvent, perEvent, document);
        };
    };
    return {
        {"tiny", 9, adding(10000, [](int i) { return tinyDocument("t" + std::to_string(i)); })},
        {"short", 9,
         adding(10000,
                [](int i) { return message(collection, "s" + std::to_string(i), i, true); })},
        {"ordinary", 10,
         adding(5000,
                [](int i) { return message(collection, "m" + std::to_string(i), i, false); })},
        {"flood", 21,
         [](int n) {
             return addingEvent(n, 0, 100000, [n](int i) {
                 return tinyDocument("f" + std::to_string(n) + "-" + std::to_string(i));
             });
         }},
        {"number", 2,
         [](int n) {
             return event("changes", "{\"documents\": [" + marker(collection, n) + ", " +
                                         message(collection, "m1", 1, false) +
                                         "], \"removed\": [], \"skipped\": 1" +
                                         std::string(30 << 20, '0') + "}");
         }},
        {"name", 2,
         [](int n) {
             return event("changes", "{\"documents\": [" + marker(collection, n) + ", " +
                                         tinyDocument(std::string(20 << 20, 'x')) +
                                         "], \"removed\": []}");
         }},
        {"restate", 3,
         [](int n) {
             // The whole collection, then all of it changed.
             std::string data = "{\"documents\": [" + marker(collection, n);
             for (int i = 0; i < 25000; ++i) {
                 auto text = message(collection, "m" + std::to_string(i), i, false);
                 if (n == 2)
                     text.replace(text.find("Message "), 8, "Changed ");
                 data += ", " + text;
             }
             return event("state", data + "]}");
         }},
        {"cache", 2, [](int n) { return markerEvent(n); }, Scenario::Start::oversizedCache},
        {"start", 2, [](int n) { return markerEvent(n); }, Scenario::Start::messages},
    };
}

// The child: answers the first listen request with an event stream: the service's state (the
// marker 0), then, once a byte comes on `control`, the scenario's events back to back.
[[noreturn]] void serve(const Scenario& scenario, int listener, int control) {
    const int client = benchsupport::acceptRequest(listener);
    if (client < 0)
        std::_Exit(1);
    std::string state = "{\"documents\": [" + marker(collection, 0);
    if (scenario.start == Scenario::Start::messages)
        for (int i = 0; i < 12000; ++i)
            state += ", " + startMessage(i);
    benchsupport::writeAll(client,
                           "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
                           "close\r\n\r\nretry: 60000\n\n" +
                               event("state", state + "]}"));
    unsigned char go = 0;
    if (::read(control, &go, 1) != 1)
        std::_Exit(1);
    for (int n = 1; n < scenario.events; ++n)
        if (!benchsupport::writeAll(client, scenario.event(n)))
            std::_Exit(1);
    if (!benchsupport::writeAll(client, markerEvent(scenario.events)))
        std::_Exit(1);
    while (::read(control, &go, 1) == 1) {
    }
    std::_Exit(0);
}

// The analytics client, counting what it is sent.
class CountingTracking : public EventTracking {
public:
    void setGeolocateByIP(bool) override {}
    bool geolocateByIP() const override { return false; }
    void startTimer(const std::string&) override {}
    void send(const std::string&, const std::optional<Properties>&) override { ++sent; }
    void identify(const std::string&, bool) override {}
    void registerCommonProperties(const Properties&) override {}
    void clearCommonProperties() override {}
    void resetIdentity() override {}
    std::atomic<std::size_t> sent{0};
};

// The production store as the service sees it, with what its message listener is told noted
// on the way: the marker's latest value, the collection's size and the refusals.
class ObservedStore : public DocumentStore {
public:
    explicit ObservedStore(std::shared_ptr<HttpDocumentStore> store) : store_(std::move(store)) {}

    void configure() override { store_->configure(); }
    void setPersistenceEnabled(bool enabled) override { store_->setPersistenceEnabled(enabled); }
    void signInWithCustomToken(const std::string& token, SignInCompletion done) override {
        store_->signInWithCustomToken(token, std::move(done));
    }
    std::optional<platform::Error> signOut() override { return store_->signOut(); }
    bool isSignedIn() const override { return store_->isSignedIn(); }
    ListenerRegistration addDocumentListener(const DocumentPath& path, bool metadata,
                                             DocumentListener listener) override {
        return store_->addDocumentListener(path, metadata, std::move(listener));
    }
    ListenerRegistration addCollectionListener(const DocumentPath& path, bool metadata,
                                               QueryListener listener) override {
        return store_->addCollectionListener(
            path, metadata,
            [this, listener = std::move(listener)](const std::optional<QuerySnapshot>& snapshot,
                                                   const std::optional<platform::Error>& error) {
                listener(snapshot, error);
                std::lock_guard lock(mutex);
                if (error)
                    ++refusals;
                if (!snapshot)
                    return;
                if (!snapshot->metadata.isFromCache)
                    ++serverSnapshots;
                documents = snapshot->documents.size();
                for (const auto& change : snapshot->documentChanges)
                    if (change.document.documentID() == "n")
                        if (const auto* n = change.document.field("n"))
                            marker = *n->get<std::int64_t>();
            });
    }

    std::mutex mutex;
    std::int64_t marker = -1;
    std::size_t documents = 0;
    int serverSnapshots = 0;
    int refusals = 0;

private:
    std::shared_ptr<HttpDocumentStore> store_;
};

fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-collection-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_cloud_collection: a folder");
        std::exit(2);
    }
    return pattern;
}

// The cache the start finds.
void fillCache(const fs::path& file, Scenario::Start start) {
    std::vector<DocumentSnapshot> documents;
    const DocumentPath target = *DocumentPath::parse(collection);
    DocumentCache cache(file);
    if (start == Scenario::Start::oversizedCache) {
        // As an earlier version could leave it.
        for (int i = 0; i < 500000; ++i)
            documents.push_back({*DocumentPath::parse(collection + "/c" + std::to_string(i)),
                                 DocumentData{{"title", "A short title"}},
                                 std::nullopt,
                                 {}});
        cache.replace(target, documents);
        return;
    }
    for (int i = 0; i < 12000; ++i)
        documents.push_back(
            DocumentWireFormat::decodeDocument(std::string_view(startMessage(i))).value());
    cache.replace(target, documents);
    cache.open(target, SIZE_MAX, SIZE_MAX, true);
    cache.close(target, std::nullopt, {}, {}, true);
}

bool measure(const Scenario& scenario) {
    const auto standIn =
        memoryscenarios::startStandIn("bench_cloud_collection", [&](int listener, int control) {
            serve(scenario, listener, control);
        });

    const fs::path folder = makeFolder();
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    platform::UserDefaults::resetStandardForTesting();
    auto keychain = std::make_shared<platform::InMemorySecretStore>();
    keychain->set("CloudDocumentStore", "bench.session", "a session");
    platform::KeychainWrapper::setDefaultStore(keychain);
    auto info = platform::Bundle::builtInfoDictionary();
    info["CFBundleShortVersionString"] = std::string("2.5.0");
    platform::Bundle::setMainForTesting(
        std::make_shared<platform::Bundle>(info, std::vector<fs::path>{folder / "resources"}));
    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    MainQueue::install(mainQueue);
    auto tracking = std::make_shared<CountingTracking>();
    EventTracking::setMainInstance(tracking);
    User().setVpnUsername("alice");
    User().setReadNotificationsFromCloudCache(false);
    auto coreData = std::make_shared<CoreDataService>(folder / "Velmora.sqlite",
                                                      CloudStoreSchema::migrations());
    coreData->managedObjectContext();
    CoreDataService::setSharedForTesting(coreData);
    const auto cacheFile = folder / "cache" / "CloudDocuments.sqlite";
    if (scenario.start != Scenario::Start::empty) {
        fillCache(cacheFile, scenario.start);
        // The run that left the messages cached stored them too.
        if (scenario.start == Scenario::Start::messages)
            mainQueue->sync([] {
                EventTracker tracker;
                for (int i = 0; i < 12000; ++i)
                    AppNotification::findOrInsert("m" + std::to_string(i), "alice")
                        .fillFromDocument(
                            DocumentWireFormat::decodeDocument(std::string_view(startMessage(i)))
                                .value(),
                            "alice", tracker);
                CoreDataService::shared().saveContext();
            });
        ::malloc_trim(0);
    }

    platform::HttpClient http;
    HttpDocumentStore::Options options;
    options.configuration =
        CloudConfiguration{"http://127.0.0.1:" + std::to_string(standIn.port), "bench"};
    options.executor = mainQueue;
    options.http = &http;
    options.keychain = keychain;
    options.cacheFile = cacheFile;
    options.backoff = {60s, 60s, 2.0};
    auto observed = std::make_shared<ObservedStore>(HttpDocumentStore::create(options));
    std::optional<CloudSyncService> sync;
    mainQueue->sync([&] {
        sync.emplace(CloudSyncService::Dependencies{observed, nullptr, nullptr});
    });

    const auto markerReached = [&](std::int64_t n, std::chrono::steady_clock::duration within) {
        const auto from = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - from < within) {
            {
                std::lock_guard lock(observed->mutex);
                if (observed->marker == n)
                    return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };

    double before = 0;
    const auto start = std::chrono::steady_clock::now();
    const unsigned char go = 1;
    if (scenario.start != Scenario::Start::empty) {
        // Measured from before the listener starts: the cache is read at its start.
        std::this_thread::sleep_for(1s);
        before = statusMB("VmRSS");
        resetPeak();
        mainQueue->sync([&] { sync->listenBroadcastNotifications(); });
        if (!markerReached(0, 10min) || ::write(standIn.control, &go, 1) != 1) {
            std::fprintf(stderr, "bench_cloud_collection: no first snapshot\n");
            std::exit(2);
        }
    } else {
        mainQueue->sync([&] { sync->listenBroadcastNotifications(); });
        if (!markerReached(0, 2min)) {
            std::fprintf(stderr, "bench_cloud_collection: no first snapshot\n");
            std::exit(2);
        }
        std::this_thread::sleep_for(1s);
        before = statusMB("VmRSS");
        resetPeak();
        if (::write(standIn.control, &go, 1) != 1)
            std::exit(2);
    }
    // How late the main queue runs what is posted to it meanwhile (what a window would wait).
    std::atomic<bool> probing{true};
    std::atomic<long long> latest{0};
    std::thread probe([&] {
        while (probing) {
            const auto posted = std::chrono::steady_clock::now();
            mainQueue->sync([&] {
                const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - posted)
                                      .count();
                latest = std::max<long long>(latest, late);
            });
            std::this_thread::sleep_for(20ms);
        }
    });
    const bool taken = markerReached(scenario.events, 20min);
    probing = false;
    probe.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = statusMB("VmHWM");
    std::this_thread::sleep_for(2s);
    const double held = statusMB("VmRSS");
    std::size_t documents = 0;
    int refusals = 0;
    {
        std::lock_guard lock(observed->mutex);
        documents = observed->documents;
        refusals = observed->refusals;
    }
    std::int64_t rows = 0;
    mainQueue->sync(
        [&] { rows = AppNotification::count(AppNotificationPredicate{.username = "alice"}); });

    mainQueue->sync([&] {
        sync.reset();
        observed.reset();
    });
    ::close(standIn.control);
    ::waitpid(standIn.child, nullptr, 0);
    CoreDataService::setSharedForTesting(nullptr);
    coreData.reset();
    fs::remove_all(folder);

    std::printf("%s: %d events, taken in %.1f s; resident before: %.1f MB\n", scenario.name,
                scenario.events, seconds, before);
    std::printf("  the collection: %zu documents (%lld messages stored); %d refusals told\n",
                documents, static_cast<long long>(rows), refusals);
    if (!taken) {
        std::printf("  the last event was not taken in time\n");
        return false;
    }
    const bool within = peak - before <= collectionPeakLimitMB;
    std::printf("  peak %8.1f MB over the level before   limit %.0f MB%s\n", peak - before,
                collectionPeakLimitMB, within ? "" : "  OVER");
    std::printf("  held 2 s after %8.1f MB over the level before\n", held - before);
    std::printf("  the main queue ran what was posted to it at most %lld ms late\n",
                static_cast<long long>(latest));
    return within;
}

} // namespace

int main(int argc, char** argv) {
    return memoryscenarios::run(argc, argv, "bench_cloud_collection", scenarios(), measure);
}
