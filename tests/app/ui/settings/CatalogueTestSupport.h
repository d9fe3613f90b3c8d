#pragma once

#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/EventTracking.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/RecordingWorkspace.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/SettingsAlert.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/app/core/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace alerttest {

// The settings window, for tests whose alerts open over it.
inline constexpr WindowId settingsWindow{7};

// What an alert shows, as a table row gives it.
struct Look {
    std::string title;
    std::string message;
    AlertStyle style = AlertStyle::Warning;
    std::vector<std::string> buttons;
    WindowId window{1};
    bool hasAccessory = false;
    friend bool operator==(const Look&, const Look&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Look& look) {
        out << "{\"" << look.title << "\", \"" << look.message << "\", style "
            << static_cast<int>(look.style) << ", buttons";
        for (const auto& button : look.buttons)
            out << " \"" << button << "\"";
        return out << ", window " << look.window.value << (look.hasAccessory ? ", accessory}" : "}");
    }
};

inline Look lookOf(const RecordingAlertPresenter::Presented& shown) {
    return {shown.alert.messageText, shown.alert.informativeText, shown.alert.alertStyle,
            shown.alert.buttons,     shown.window,                shown.alert.accessoryView != nullptr};
}

// The analytics client as a recorder that also notes how many pages the workspace had opened
// when each event was sent, so a test can tell whether a page opened before or after an event.
class OrderedTracking : public nettest::RecordingTracking {
public:
    void send(const std::string& event, const std::optional<Properties>& properties) override {
        pagesOpenAt.push_back(workspace ? workspace->openedURLs.size() : 0);
        RecordingTracking::send(event, properties);
    }
    std::shared_ptr<RecordingWorkspace> workspace;
    std::vector<std::size_t> pagesOpenAt;
};

// A test of the alert catalogue: empty stores, the shipped string tables, a bundle with known
// web hosts, the main executor on a virtual clock, the analytics client, alert presenter and
// workspace as recorders, and the VPN facade as a fake.
class CatalogueTest : public storetest::StoreTest {
protected:
    static constexpr const char* webHost = "www.velmora.test";
    static constexpr const char* runtimeSupportHost = "support.system.test";

    void SetUp() override {
        StoreTest::SetUp();
        auto values = info();
        values["Product Web Host"] = std::string(webHost);
        values["Runtime Support Host"] = std::string(runtimeSupportHost);
        useBundle(values, {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources"});
        MainQueue::install(executor);
        tracking->workspace = workspace;
        EventTracking::setMainInstance(tracking);
        presenter = RecordingAlertPresenter::installForTesting();
        Workspace::install(workspace);
        auto collaborators = SharedCollaborators::current();
        collaborators.facade = [this] { return madeFacade; };
        SharedCollaborators::install(collaborators);
        alertsupport::install({[this] { ++firewallOffCalls; }});
    }

    void TearDown() override {
        alertsupport::install({});
        SharedCollaborators::install(std::nullopt);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        Workspace::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
        StoreTest::TearDown();
    }

    static std::string t(const char* key) { return Localization::localizedString(key); }

    // The names of the events sent so far, in order.
    std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& sent : tracking->events())
            names.push_back(sent.event);
        return names;
    }
    // The properties of the events of that name, in order.
    std::vector<platform::json::Json> events(const std::string& name) {
        std::vector<platform::json::Json> found;
        for (const auto& sent : tracking->events())
            if (sent.event == name)
                found.push_back(sent.properties);
        return found;
    }

    // A signed-in account with a VPN user name and uuid, for member-area links.
    static void signIn() {
        User user;
        user.setVpnUsername("velmora-demo");
        user.setUuid("0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
        user.setClientId(4242);
    }

    // The expected member-area address of a page for the signed-in account.
    static std::string memberArea(AppLink page) {
        const User user;
        return user.memberAreaURL(page, user.vpnUsername(), user.uuid());
    }

    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<OrderedTracking> tracking = std::make_shared<OrderedTracking>();
    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
    // The facade that alerts make for themselves, and the firewall switch-offs they asked for.
    std::shared_ptr<FakeZephControl> madeFacade = std::make_shared<FakeZephControl>();
    int firewallOffCalls = 0;
};

} // namespace alerttest
