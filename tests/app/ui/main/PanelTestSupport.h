#pragma once

#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephStateNotice.h"
#include "app/locations/ZephBPCServer.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace paneltest {

inline ZephBPC::ServerPtr server(const std::string& id, const std::string& name,
                                 ZephBPC::ServerType type = ZephBPC::ServerType::Country,
                                 const std::string& code = "DE") {
    return std::make_shared<ZephBPC::Server>(id, name, type, code);
}

// A test of the dashboard's panels: the alert catalogue's set-up (stores, strings, virtual-clock
// main executor, recording presenter and analytics, fake facades).
class PanelTest : public alerttest::CatalogueTest {
protected:
    // Posts on a thread of its own, as the engine does, then runs the main queue.
    void postFromEngine(const std::string& name, std::any object = {}) {
        std::thread([&] { platform::NotificationCenter::defaultCenter().post(name, object); })
            .join();
        executor->runUntilIdle();
    }
    void postState(ZephConnectionState state, std::optional<std::string> connectionId = {}) {
        ConnectionInfo info;
        info.state = state;
        info.connectionId = std::move(connectionId);
        postFromEngine(ZephStateNotice::notificationName, info);
    }
    // The title of the alert shown last, or "" when none was.
    std::string lastAlertTitle() const {
        return presenter->presented.empty() ? "" : presenter->last().alert.messageText;
    }
};

} // namespace paneltest
