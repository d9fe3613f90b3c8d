#pragma once

#include "app/connection/AutoDialPrompt.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/ZephNotificationName.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dashboardtest {

// The helper client with scripted answers, each given on a thread of its own as the helper does.
class ScriptedFirewall : public FirewallManagerProtocol {
public:
    void enableFirewall(const std::string&, Completion completion) override { answer(completion, true); }
    void disableFirewall(Completion completion) override { answer(completion, true); }
    void helperStatus(Completion completion) override {
        calls.push_back("status");
        answer(completion, installed);
    }
    void isAnyFirewallEnabled(Completion completion) override {
        calls.push_back("query");
        answer(completion, enabled);
    }
    bool installed = true;
    bool enabled = true;
    std::vector<std::string> calls;

private:
    static void answer(const Completion& completion, bool value) {
        std::thread([completion, value] { completion(value); }).join();
    }
};

// A dashboard test: the catalogue's fixture, the firewall client as a script, and helpers that
// post the facade's notifications.
class DashboardTest : public alerttest::CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        FirewallManagerProtocol::install(firewall);
    }
    void TearDown() override {
        FirewallManagerProtocol::install(nullptr);
        AutoDialPrompt::install(nullptr);
        CatalogueTest::TearDown();
    }

    static ConnectionInfo state(ZephConnectionState value,
                                std::optional<std::string> connectionId = std::nullopt) {
        ConnectionInfo info;
        info.state = value;
        info.connectionId = std::move(connectionId);
        return info;
    }
    // Posts the state notice as the engine does (on its own thread when asked), then runs the
    // main executor.
    void post(const ConnectionInfo& info, std::map<std::string, std::any> userInfo = {},
              bool fromEngineThread = false) {
        const auto send = [&] {
            platform::NotificationCenter::defaultCenter().post(
                notificationName(ZephNotificationName::vpnState), info, userInfo);
        };
        if (fromEngineThread)
            std::thread(send).join();
        else
            send();
        executor->runUntilIdle();
    }
    void post(ZephConnectionState value, std::optional<std::string> connectionId = std::nullopt) {
        post(state(value, std::move(connectionId)));
    }

    std::shared_ptr<ScriptedFirewall> firewall = std::make_shared<ScriptedFirewall>();
};

} // namespace dashboardtest
