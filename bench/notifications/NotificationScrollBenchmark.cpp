// Scrolling the Notifications page with the mouse wheel, offscreen, over 5,000 stored messages:
// the real page (NotificationsController at the main window's page size) on the Qt event loop,
// with the program's main queue, style and string tables, the message store in SQLite and the
// tab's unseen badge counting along. One step is one wheel notch sent to the list's viewport
// and everything it causes run to its end: the scroll, the rows it makes, the messages it marks
// seen (saved, and the list and the badge told), the layout and the painting. WheelStepsAtTop
// times the first 50 steps of a page just opened; WheelStepsDeep the 50 steps that follow once
// the top of the view has passed row 400. The program prints the ratio of the two (the goal is
// at most 1.5).

#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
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
#include "bench/support/BaselineReporter.h"
#include "bench/support/SilentTracking.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/keychain/KeychainWrapper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int messageCount = 5000;
constexpr int deepRow = 400;
constexpr int timedSteps = 50;

const fs::path& benchDir() {
    static const fs::path dir = [] {
        std::string pattern =
            (fs::temp_directory_path() / "velmora-bench-notifications-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Counts the events the application delivers, so that a step is run until nothing is left.
class EventCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
    long count = 0;
};

// The program's surroundings: a private home, an in-memory keychain, a signed-in account, the
// Qt main queue, the program's style, strings and images, and a store of `messageCount`
// messages of the signed-in account, none seen yet.
struct Environment {
    std::shared_ptr<platform::QtMainExecutor> mainQueue;
    std::shared_ptr<CoreDataService> coreData;
    std::shared_ptr<QtAppearanceProvider> appearance;
    EventCounter events;

    Environment() {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (benchDir() / "data").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_notifications";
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
        qApp->installEventFilter(&events);
    }

    // The messages, none seen yet.
    void storeMessages() {
        if (AppNotification::count() > 0) {
            coreData->managedObjectContext().execute("UPDATE AppNotification SET seen = 0");
            coreData->saveContext();
            settle();
            return;
        }
        std::string body;
        while (body.size() < 300)
            body += "Velmora now connects faster on networks that change often. ";
        const auto now = std::chrono::system_clock::now();
        for (int n = 0; n < messageCount; ++n) {
            const std::string id = std::to_string(n);
            DocumentData fields{{"title", "Message " + id + ": news about your VPN service"},
                                {"message", body.substr(0, 80 + (n * 37) % 220)},
                                {"type", std::string(n % 3 ? "temporary" : "persistant")},
                                {"icon", std::string("marketing")},
                                {"cta_primary_title", std::string("Learn more")},
                                {"cta_primary_action", std::string("open_url")},
                                {"cta_primary_value", "https://www.velmora.com/news/" + id},
                                {"app_version_from", std::string("0")},
                                {"app_version_to", std::string("999")},
                                {"created_at", Timestamp::fromDate(now - std::chrono::minutes(n))}};
            AppNotification::findOrInsert("m" + id).fillFromDocument(DocumentSnapshot{
                *DocumentPath::parse("nc_mac/m" + id), std::move(fields), std::nullopt, {}});
        }
        coreData->saveContext();
        settle();
    }

    // Runs the event loop until a pass delivers no event.
    void settle() {
        for (int pass = 0; pass < 1000; ++pass) {
            const long before = events.count;
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (events.count == before)
                return;
        }
    }
};

Environment& environment() {
    static Environment made;
    return made;
}

// The page as the main window shows it, with the tab's badge counting along.
struct Page {
    UnseenNotificationCount badge;
    NotificationsController controller{{}};
    QScrollArea* list = nullptr;

    Page() {
        controller.resize(690, 570);
        controller.show();
        list = controller.findChild<QScrollArea*>(QStringLiteral("notificationList"));
        environment().settle();
    }

    // One notch of the wheel, down, over the middle of the list, run to its end.
    void wheelStep() {
        QWidget* viewport = list->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        environment().settle();
    }

    // The index of the row at the top of the view.
    int topRow() const {
        const int top = list->verticalScrollBar()->value();
        const auto rows = controller.rows();
        const auto at = std::find_if(rows.begin(), rows.end(), [&](NotificationRow* row) {
            return row->geometry().bottom() >= top;
        });
        return int(at - rows.begin());
    }
};

void timeSteps(benchmark::State& state, Page& page) {
    std::vector<double> steps;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page.wheelStep();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        steps.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps[steps.size() / 2] * 1e3;
    state.counters["p90_ms"] = steps[steps.size() * 9 / 10] * 1e3;
    state.counters["max_ms"] = steps.back() * 1e3;
    state.counters["top_row"] = page.topRow();
}

void WheelStepsAtTop(benchmark::State& state) {
    environment().storeMessages();
    Page page;
    timeSteps(state, page);
}

void WheelStepsDeep(benchmark::State& state) {
    environment().storeMessages();
    Page page;
    while (page.topRow() < deepRow)
        page.wheelStep();
    timeSteps(state, page);
}

BENCHMARK(WheelStepsAtTop)
    ->Iterations(timedSteps)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WheelStepsDeep)
    ->Iterations(timedSteps)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    environment();
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    CoreDataService::setSharedForTesting(nullptr);
    std::filesystem::remove_all(benchDir());
    std::printf("a wheel step at row %d and deeper against one at the top (goal: at most "
                "1.5x):\n",
                deepRow);
    reporter.printRatios({{"WheelStepsDeep", "WheelStepsAtTop"}});
    return 0;
}
