// The first snapshot of the in-app message collection with 500 and with 5,000 messages, applied
// by the cloud sync service's message listener to an empty message store (find or insert, fill,
// one analytics event each to a recording client, one save), followed by the one recount of the
// unseen badge that the batch causes; against the same rows inserted into a plain SQLite table
// of the same columns in one transaction, in the same run. The program prints the ratio of the
// two (the goal is at most 5). Beside them, the snapshot that removes all of 2,000 messages.

#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "bench/cloud/CapturingDocumentStore.h"
#include "bench/support/BaselineReporter.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/keychain/KeychainWrapper.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// The analytics client as a recorder.
class RecordingTracking : public EventTracking {
public:
    void setGeolocateByIP(bool) override {}
    bool geolocateByIP() const override { return false; }
    void startTimer(const std::string&) override {}
    void send(const std::string& event, const std::optional<Properties>&) override {
        // Only the name is kept, the properties are dropped: the first-snapshot benchmark checks
        // how many events arrived, not what they held.
        sent.push_back(event);
    }
    void identify(const std::string&, bool) override {}
    void registerCommonProperties(const Properties&) override {}
    void clearCommonProperties() override {}
    void resetIdentity() override {}
    std::vector<std::string> sent;
};

// The directory is made on the first call and every later call returns the same path. mkdtemp()
// writes the final name over the X's in place, hence the mutable string and the path built only
// after the call succeeds.
const fs::path& benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-cloud-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Builds `count` messages that are alike in size and differ in id, title, link and time, so a
// run's cost depends on the count. With 500, the ids run from message-0 to message-499 and
// created_at rises by one second each; every third message, from message-0 on, is "persistant"
// (167 of them), the other 333 "temporary".
QuerySnapshot firstSnapshot(int count) {
    QuerySnapshot snapshot;
    std::vector<DocumentSnapshot> documents;
    for (int i = 0; i < count; ++i) {
        const std::string id = "message-" + std::to_string(i);
        DocumentSnapshot document{*DocumentPath::parse("nc_mac/" + id),
                                  DocumentData{{"title", "Title " + std::to_string(i)},
                                               {"message", std::string(160, 'm')},
                                               {"category", "news"},
                                               {"type", i % 3 ? "temporary" : "persistant"},
                                               {"icon", "gift"},
                                               {"cta_primary_title", "Open"},
                                               {"cta_primary_action", "open_url"},
                                               {"cta_primary_value", "https://example.com/" + id},
                                               {"cta_secondary_title", "Later"},
                                               {"cta_secondary_action", "open_screen"},
                                               {"cta_secondary_value", "profile"},
                                               {"created_at", Timestamp{1700000000 + i, 0}},
                                               {"app_version_from", "1.0"},
                                               {"app_version_to", "9.9.9"}},
                                  std::nullopt,
                                  {}};
        // Each document goes into the snapshot twice, as a change and in the full list. The change
        // takes its copy first, because the move on the next line empties `document`.
        snapshot.documentChanges.push_back({DocumentChange::Type::Added, document});
        documents.push_back(std::move(document));
    }
    snapshot.documents = std::move(documents);
    return snapshot;
}

// The application's surroundings: a private home, an in-memory keychain, a signed-in account,
// a recording analytics client and a manual main queue.
struct Environment {
    // Work posted to this queue runs only when a benchmark calls runUntilIdle(), so the benchmark
    // decides whether it falls inside the timed part.
    std::shared_ptr<platform::ManualExecutor> mainQueue = std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<RecordingTracking> tracking = std::make_shared<RecordingTracking>();

    // The order matters: the directories are set before the defaults are reset, and the account is
    // written last, when the private defaults and the in-memory keychain are already in place.
    Environment() {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (benchDir() / "data").c_str(), 1);
        platform::UserDefaults::resetStandardForTesting();
        platform::KeychainWrapper::setDefaultStore(std::make_shared<platform::InMemorySecretStore>());
        auto info = platform::Bundle::builtInfoDictionary();
        // The version lies between the "1.0" and "9.9.9" that firstSnapshot() gives every message
        // as its range.
        info["CFBundleShortVersionString"] = std::string("2.5.0");
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            info, std::vector<fs::path>{benchDir() / "resources"}));
        MainQueue::install(mainQueue);
        EventTracking::setMainInstance(tracking);
        User().setVpnUsername("alice");
        User().setReadNotificationsFromCloudCache(true);
    }
};

// Built at the first call and shared by the benchmarks that follow, so the recorder's list of
// events carries over from one run to the next unless it is cleared.
Environment& environment() {
    static Environment made;
    return made;
}

// A message store of its own for one run of a benchmark, opened and migrated before the clock
// runs; the shared store until it goes, with its file.
class RunStore {
public:
    // The number in the file name comes from a counter shared by all runs in the process, whatever
    // their `name`, so no run opens a file an earlier one used: store-0.sqlite, store-1.sqlite and
    // so on. `file_` must stay declared before `store_`, which is constructed from it.
    explicit RunStore(const std::string& name)
        : file_(benchDir() / (name + "-" + std::to_string(runs()++) + ".sqlite")),
          store_(std::make_shared<CoreDataService>(file_, CloudStoreSchema::migrations())) {
        store_->managedObjectContext();
        CoreDataService::setSharedForTesting(store_);
    }
    // Both references held here, the shared one and our own, are let go before the file is
    // deleted; left to the member's destructor, `store_` would outlive its file.
    ~RunStore() {
        CoreDataService::setSharedForTesting(nullptr);
        store_.reset();
        fs::remove(file_);
    }

private:
    static int& runs() {
        static int count = 0;
        return count;
    }
    fs::path file_;
    std::shared_ptr<CoreDataService> store_;
};

// The service registers its listener once, before the loop, and that fills `store->messages`; each
// iteration then calls the same listener with the same snapshot. Only the message store is new
// each time, so that every message is inserted rather than found.
void ListenerFirstSnapshot(benchmark::State& state) {
    auto& env = environment();
    const std::optional<QuerySnapshot> snapshot = firstSnapshot(int(state.range(0)));
    auto store = std::make_shared<CapturingDocumentStore>();
    CloudSyncService sync(CloudSyncService::Dependencies{store, nullptr, nullptr});
    sync.listenBroadcastNotifications();
    for (auto _ : state) {
        state.PauseTiming();
        // An optional, so that the store can be closed and deleted by reset() while the clock is
        // stopped. A plain local would go at the end of the loop body, after timing has resumed.
        std::optional<RunStore> runStore("store");
        UnseenNotificationCount badge;
        // The recorder is shared, so events of earlier iterations would spoil the count checked
        // below.
        env.tracking->sent.clear();
        state.ResumeTiming();

        store->messages(snapshot, std::nullopt);
        // Without this the clock would stop with part of the batch still queued, and the check
        // below would look at an unfinished store.
        env.mainQueue->runUntilIdle(); // the batch's later slices, and the one recount

        state.PauseTiming();
        // For the argument 500, the badge must show 500 unseen messages and the recorder must hold
        // 500 events; otherwise the run is reported as an error, so that a fast time cannot come
        // from work left undone.
        if (badge.count.get() != state.range(0) ||
            env.tracking->sent.size() != snapshot->documents.size())
            state.SkipWithError("the snapshot was not applied");
        runStore.reset();
        state.ResumeTiming();
    }
    // Lets the library report messages per second, which makes the runs of 500 and 5,000
    // comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The listener's snapshot that removes every one of the messages a first snapshot stored: one
// batch, one save.
void ListenerRemovesEveryMessage(benchmark::State& state) {
    auto& env = environment();
    const std::optional<QuerySnapshot> first = firstSnapshot(int(state.range(0)));
    std::optional<QuerySnapshot> removal{QuerySnapshot{}};
    // The removal names the same documents as the first snapshot, so each change meets a stored
    // message. Its `documents` list stays empty, as the collection is after the last removal.
    for (const auto& change : first->documentChanges)
        removal->documentChanges.push_back({DocumentChange::Type::Removed, change.document});
    auto store = std::make_shared<CapturingDocumentStore>();
    CloudSyncService sync(CloudSyncService::Dependencies{store, nullptr, nullptr});
    sync.listenBroadcastNotifications();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<RunStore> runStore("removal");
        // Each iteration needs a full store to empty again. It is filled with the clock stopped,
        // and the queue is drained here so that no slice of the filling runs inside the timed
        // removal.
        store->messages(first, std::nullopt);
        env.mainQueue->runUntilIdle();
        state.ResumeTiming();

        store->messages(removal, std::nullopt);
        env.mainQueue->runUntilIdle(); // a slice of the batch per turn

        state.PauseTiming();
        if (AppNotification::count() != 0)
            state.SkipWithError("the messages were not removed");
        runStore.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: the statement is prepared once per iteration and reused for every row, within one
// transaction. Creating the file and the table is not timed; preparing, binding, stepping and the
// commit are.
void PlainTableInsert(benchmark::State& state) {
    const auto snapshot = firstSnapshot(int(state.range(0)));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = benchDir() / ("plain-" + std::to_string(run++) + ".sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE messages (id TEXT, title TEXT, message TEXT, category TEXT, "
                     "type TEXT, icon TEXT, ctaPrimaryTitle TEXT, ctaPrimaryAction TEXT, "
                     "ctaPrimaryValue TEXT, ctaSecondaryTitle TEXT, ctaSecondaryAction TEXT, "
                     "ctaSecondaryValue TEXT, createdAt REAL, username TEXT, appVersionFrom REAL, "
                     "appVersionTo REAL, closed INTEGER, seen INTEGER, clicked INTEGER)",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // Sixteen bound values and three zeros (closed, seen, clicked) fill the table's 19 columns
        // by position, so a change to the column list must be made here too.
        sqlite3_prepare_v2(db,
                           "INSERT INTO messages VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                           "?11, ?12, ?13, ?14, ?15, ?16, 0, 0, 0)",
                           -1, &insert, nullptr);
        // The order is that of the columns: binding starts at ?2 with the title, and the eleven
        // names end at ?12 with cta_secondary_value. ?1 is the id, and ?13 onwards are bound
        // separately below.
        const char* fields[] = {"title",
                                "message",
                                "category",
                                "type",
                                "icon",
                                "cta_primary_title",
                                "cta_primary_action",
                                "cta_primary_value",
                                "cta_secondary_title",
                                "cta_secondary_action",
                                "cta_secondary_value"};
        for (const auto& document : snapshot.documents) {
            // A statement that has been stepped must be reset before it takes new bindings. On the
            // first row this has no effect.
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, document.documentID().c_str(), -1, SQLITE_STATIC);
            int index = 2;
            for (const char* name : fields) {
                const auto* text = document.field(name)->get<std::string>();
                // SQLITE_STATIC makes SQLite use the text without copying it, so the string must
                // stay in place until the row has been stepped.
                sqlite3_bind_text(insert, index++, text->c_str(), int(text->size()), SQLITE_STATIC);
            }
            sqlite3_bind_double(insert, 13,
                                double(document.field("created_at")->get<Timestamp>()->seconds));
            sqlite3_bind_text(insert, 14, "alice", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 15, 1.0);
            sqlite3_bind_double(insert, 16, 9.0000900009);
            sqlite3_step(insert);
        }
        // The statement has to be finalized before sqlite3_close(), which refuses to close a
        // connection that still has one.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        // `run` starts from 0 whenever the library calls this function again, so plain-0.sqlite
        // comes back; a file left behind would already hold the table and its rows.
        fs::remove(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sizes here and on the next line must match the names given to printRatios() in main().
BENCHMARK(ListenerFirstSnapshot)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PlainTableInsert)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // Inside a function the macro registers the benchmark when control gets here, so this must
    // precede runBenchmarks(). The two above register during static initialization, ahead of this
    // one.
    BENCHMARK(ListenerRemovesEveryMessage)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3);
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    std::filesystem::remove_all(benchDir());
    std::printf("first message snapshot and badge recount against a plain insert (goal: at most "
                "5x):\n");
    // Each pair sets the listener against the plain insert of the same number of messages. The
    // goal is only printed: the exit status does not depend on the ratios.
    reporter.printRatios({{"ListenerFirstSnapshot/500", "PlainTableInsert/500"},
                          {"ListenerFirstSnapshot/5000", "PlainTableInsert/5000"}});
    return 0;
}
