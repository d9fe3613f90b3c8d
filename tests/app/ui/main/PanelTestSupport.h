#pragma once

#include "app/connection/ConnectionInfo.h"
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/ZephStateNotice.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <any>
#include <functional>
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
        std::thread([&] {
            platform::NotificationCenter::defaultCenter().post(name, object);
        }).join();
        executor->runUntilIdle();
    }
    void postState(ZephConnectionState state, std::optional<std::string> connectionId = {}) {
        ConnectionInfo info;
        info.state = state;
        info.connectionId = std::move(connectionId);
        postFromEngine(ZephStateNotice::notificationName, info);
    }
    // Answers each connect from the engine's thread with the error of `code`, runs `click`, and
    // checks that the alert titled `title` ("" for none) is shown only once the main queue runs,
    // from there; then closes it.
    void expectConnectErrorAlert(std::int64_t code, const std::string& title,
                                 const std::function<void()>& click) {
        SCOPED_TRACE(code);
        zeph->deliver = [](std::function<void()> answer) { std::thread(answer).join(); };
        zeph->connectError = platform::Error("Domain", code);
        const auto shownBefore = presenter->presented.size();
        click();
        EXPECT_EQ(presenter->presented.size(), shownBefore) << "nothing before the main queue";
        executor->runUntilIdle();
        if (title.empty()) {
            EXPECT_EQ(presenter->presented.size(), shownBefore);
            return;
        }
        ASSERT_EQ(presenter->presented.size(), shownBefore + 1);
        EXPECT_EQ(presenter->last().alert.messageText, title);
        EXPECT_TRUE(presenter->last().onMainExecutor);
        presenter->press(AlertResponse::secondButton);
    }
};

} // namespace paneltest
