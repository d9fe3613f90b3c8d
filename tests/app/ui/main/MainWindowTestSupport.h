#pragma once

#include "app/cloud/AppError.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/DockTile.h"
#include "app/ui/main/RecordingDesktopApplication.h"
#include "app/ui/main/RecordingStatusBar.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/ZephStateNotice.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mainwindowtest {

// Each test gets fresh stores, a manual main queue, analytics to a recorder, a recording status
// area, application and dock tile, and a VPN facade as a recorder.
class MainWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        writeStrings("en", R"({"status.menu.connect": "Connect",
            "status.menu.disconnect": "Disconnect", "status.menu.open.app": "Open Velmora",
            "status.menu.quit.app": "Quit Velmora"})");
        MainQueue::install(executor);
        EventTracking::setMainInstance(tracking);
        StatusBar::install(statusBar);
        DesktopApplication::install(application);
        DockTile::install(dockTile);
    }

    void TearDown() override {
        DockTile::install(nullptr);
        DesktopApplication::install(nullptr);
        StatusBar::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
        StoreTest::TearDown();
    }

    // Signs `vpnUsername` in, as the sign-in does (posting the change).
    static void signIn(const std::string& vpnUsername) {
        User user;
        user.setVpnUsername(vpnUsername);
        user.setLoggedIn(true);
    }
    static void signOut() { User().setLoggedIn(false); }

    // Posts a connection state as the facade does, on a thread of its own (the engine's), then
    // runs the main queue, where the observers handle it.
    void postState(ZephConnectionState state, std::optional<std::int64_t> errorCode = {}) {
        ConnectionInfo info;
        info.state = state;
        if (errorCode) {
            auto error = std::make_shared<AppError>();
            error->code = *errorCode;
            info.error = std::move(error);
        }
        postObject(info);
    }
    void postObject(std::any object) {
        std::thread([&object] {
            platform::NotificationCenter::defaultCenter().post(ZephStateNotice::notificationName,
                                                               object);
        }).join();
        executor->runUntilIdle();
    }

    // The events sent so far by name, with their properties as JSON text.
    std::vector<std::string> events(const std::string& name) {
        std::vector<std::string> found;
        for (const auto& sent : tracking->events())
            if (sent.event == name)
                found.push_back(sent.properties.dump());
        return found;
    }

    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<RecordingStatusBar> statusBar = std::make_shared<RecordingStatusBar>();
    std::shared_ptr<RecordingDesktopApplication> application =
        std::make_shared<RecordingDesktopApplication>();
    std::shared_ptr<DockTile> dockTile = std::make_shared<DockTile>();
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
};

} // namespace mainwindowtest
