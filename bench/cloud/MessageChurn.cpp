// A service that keeps modifying its messages faster than they are stored, for 60 s (or the
// seconds given as the first argument). The cloud sync service's message listener holds 5,000
// messages of the signed-in account, stored in the message store (SQLite); then, on every turn of
// the program's main queue (Qt's event loop, offscreen), a snapshot modifies 1,000 of them (a
// window that moves on by 500 each time), while the service stores 250 changes a turn. The
// Notifications page (NotificationsController) is shown with the tab's unseen badge counting
// along. Every 2 s the user clicks the close control of the list's first message; timed from the
// click: until the list no longer shows it, and until the badge counts what the store holds
// unseen (the rows that came into view are seen). The snapshots' documents are made before the
// clock runs, ten versions of each, as a listener's decoder would hand them on; a delivery costs
// its changes.
// Printed: the resident memory before the churn, every 10 s, and its peak; the most changes that
// waited to be stored; the snapshots delivered; the slowest and median times of the list and the
// badge. Limits: the peak at most peakLimitMB over the level before the churn (what waits is at
// most one change per message: a few MB for 5,000); each time at most 1 s. The program ends with
// status 1 when a figure is over its limit.

#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/Timestamp.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/cloud/screens/NotificationRow.h"
#include "app/cloud/screens/NotificationsController.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeStyle.h"
#include "bench/cloud/CapturingDocumentStore.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SilentTracking.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/keychain/KeychainWrapper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using benchsupport::statusMB;

namespace {

constexpr int messageCount = 5000;
constexpr int changesPerSnapshot = 1000;
constexpr int windowStep = 500;
constexpr int versions = 10;
constexpr double peakLimitMB = 40;
constexpr qint64 answerLimitMs = 1000;
constexpr int closeEveryMs = 2000;

const fs::path& benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-churn-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

DocumentSnapshot message(int n, int version) {
    const std::string id = std::to_string(n);
    DocumentData fields{{"title", "Message " + id + ", version " + std::to_string(version)},
                        {"message", std::string(80 + (n * 37) % 220, 'm')},
                        {"type", std::string("temporary")},
                        {"icon", std::string("marketing")},
                        {"cta_primary_title", std::string("Learn more")},
                        {"cta_primary_action", std::string("open_url")},
                        {"cta_primary_value", "https://www.velmora.com/news/" + id},
                        {"app_version_from", std::string("0")},
                        {"app_version_to", std::string("999")},
                        {"created_at", Timestamp{1700000000 + n, 0}}};
    return DocumentSnapshot{*DocumentPath::parse("nc_mac/m" + id), std::move(fields), std::nullopt,
                            {}};
}

// The program's surroundings: a private home, an in-memory keychain, a signed-in account, the Qt
// main queue, the program's style and strings, and a message store of its own.
struct Environment {
    std::shared_ptr<platform::QtMainExecutor> mainQueue;
    std::shared_ptr<CoreDataService> coreData;
    std::shared_ptr<QtAppearanceProvider> appearance;

    Environment() {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (benchDir() / "data").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_cloud_churn";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the program
        PlainText::installDefault(*qApp);
        QApplication::setStyle(new ThemeStyle);
        mainQueue = std::make_shared<platform::QtMainExecutor>();
        MainQueue::install(mainQueue);
        platform::UserDefaults::resetStandardForTesting();
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        auto info = platform::Bundle::builtInfoDictionary();
        info["CFBundleShortVersionString"] = std::string("2.5.0");
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            info, std::vector<fs::path>{fs::path(VELMORA_RESOURCES_DIR)}));
        appearance = QtAppearanceProvider::installForApplication();
        CloudValueTransformers::registerAll(ValueTransformerRegistry::shared());
        EventTracking::setMainInstance(std::make_shared<benchsupport::SilentTracking>());
        User().setVpnUsername("alice");
        coreData = std::make_shared<CoreDataService>(benchDir() / "data" / "Velmora.sqlite",
                                                     CloudStoreSchema::migrations());
        CoreDataService::setSharedForTesting(coreData);
    }
};

// Runs the event loop until `done` holds or `limit` passed; answers whether it holds.
template <class Done> bool runUntil(Done done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Times {
    std::vector<qint64> list;
    std::vector<qint64> badge;
    int missed = 0;
};

qint64 median(std::vector<qint64> times) {
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 slowest(const std::vector<qint64>& times) {
    return times.empty() ? -1 : *std::max_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char** argv) {
    // As the application sets it (app/main.cpp).
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Environment environment;

    // Ten versions of every message, and the snapshots that carry them.
    std::vector<QuerySnapshot> snapshots;
    {
        std::vector<DocumentSnapshot> first;
        for (int n = 0; n < messageCount; ++n)
            first.push_back(message(n, 0));
        std::vector<DocumentSet> all;
        for (int version = 0; version < versions; ++version) {
            std::vector<DocumentSnapshot> documents;
            for (int n = 0; n < messageCount; ++n)
                documents.push_back(message(n, version + 1));
            all.emplace_back(std::move(documents));
        }
        for (int k = 0; k < messageCount / windowStep * versions; ++k) {
            QuerySnapshot snapshot;
            snapshot.documents = all[k % versions];
            for (int i = 0; i < changesPerSnapshot; ++i) {
                const int n = (k * windowStep + i) % messageCount;
                snapshot.documentChanges.push_back(
                    {DocumentChange::Type::Modified, snapshot.documents[std::size_t(n)]});
            }
            snapshots.push_back(std::move(snapshot));
        }
        QuerySnapshot initial;
        for (const auto& document : first)
            initial.documentChanges.push_back({DocumentChange::Type::Added, document});
        initial.documents = DocumentSet(std::move(first));
        snapshots.insert(snapshots.begin(), std::move(initial));
    }

    auto store = std::make_shared<CapturingDocumentStore>();
    CloudSyncService sync(CloudSyncService::Dependencies{store, nullptr, nullptr, nullptr});
    sync.listenBroadcastNotifications();
    store->messages(snapshots.front(), std::nullopt);
    runUntil([&] { return sync.messagesWaiting() == 0; }, std::chrono::minutes(5));

    UnseenNotificationCount badge;
    NotificationsController page{{}};
    page.resize(690, 570);
    page.show();
    runUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto unseenStored = [] {
        return AppNotification::count(UnseenNotificationCount::predicate());
    };

    const double before = statusMB("VmRSS");
    benchsupport::resetPeak();
    // A snapshot on every turn of the main queue.
    bool churning = true;
    std::size_t delivered = 0;
    std::size_t mostWaiting = 0;
    std::function<void()> churn = [&] {
        if (!churning)
            return;
        store->messages(snapshots[1 + delivered % (snapshots.size() - 1)], std::nullopt);
        ++delivered;
        mostWaiting = std::max(mostWaiting, sync.messagesWaiting());
        environment.mainQueue->post(churn);
    };
    environment.mainQueue->post(churn);

    Times times;
    std::vector<double> levels;
    QElapsedTimer clock;
    clock.start();
    qint64 nextClose = closeEveryMs;
    qint64 nextLevel = 10000;
    while (clock.elapsed() < seconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() >= nextLevel) {
            levels.push_back(statusMB("VmRSS"));
            nextLevel += 10000;
        }
        if (clock.elapsed() < nextClose)
            continue;
        nextClose += closeEveryMs;
        const auto rows = page.rows();
        if (rows.empty())
            continue;
        const auto closed = rows.front()->notification().objectID();
        auto* button = rows.front()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QElapsedTimer answer;
        answer.start();
        button->click();
        const auto limit = std::chrono::milliseconds(5 * answerLimitMs);
        const bool dropped = runUntil(
            [&] {
                const auto now = page.rows();
                return std::none_of(now.begin(), now.end(), [&](NotificationRow* row) {
                    return row->notification().objectID() == closed;
                });
            },
            limit);
        const qint64 listTime = answer.elapsed();
        const bool counted = dropped && runUntil([&] { return badge.count.get() == unseenStored(); },
                                                 limit);
        if (!dropped || !counted) {
            ++times.missed;
            continue;
        }
        times.list.push_back(listTime);
        times.badge.push_back(answer.elapsed());
    }
    churning = false;
    const double peak = statusMB("VmHWM");
    runUntil([&] { return sync.messagesWaiting() == 0; }, std::chrono::minutes(1));

    std::printf("%d s of a snapshot modifying %d of %d messages on every turn; %zu snapshots, at "
                "most %zu changes waiting\n",
                seconds, changesPerSnapshot, messageCount, delivered, mostWaiting);
    std::printf("resident before %.1f MB; every 10 s:", before);
    for (const double level : levels)
        std::printf(" %.1f", level);
    const bool memoryWithin = peak - before <= peakLimitMB;
    std::printf(" MB; peak %.1f MB, %.1f MB over before (limit %.0f MB)%s\n", peak, peak - before,
                peakLimitMB, memoryWithin ? "" : "  OVER");
    const bool answersWithin = times.missed == 0 && !times.list.empty() &&
                               slowest(times.list) <= answerLimitMs &&
                               slowest(times.badge) <= answerLimitMs;
    std::printf("%zu closes: the list dropped the message in %lld ms median, %lld ms slowest; the "
                "badge counted the rows seen in %lld ms median, %lld ms slowest; %d not within "
                "%lld ms (limit %lld ms)%s\n",
                times.list.size() + times.missed, static_cast<long long>(median(times.list)),
                static_cast<long long>(slowest(times.list)),
                static_cast<long long>(median(times.badge)),
                static_cast<long long>(slowest(times.badge)), times.missed,
                static_cast<long long>(5 * answerLimitMs), static_cast<long long>(answerLimitMs),
                answersWithin ? "" : "  OVER");
    CoreDataService::setSharedForTesting(nullptr);
    std::filesystem::remove_all(benchDir());
    return memoryWithin && answersWithin ? 0 : 1;
}
