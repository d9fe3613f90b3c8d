#pragma once

#include "app/connection/ZephControl.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace accounttest {

// The VPN facade as a recorder whose engine status the test sets.
class FakeZeph : public ZephControl {
public:
    struct Connect {
        std::shared_ptr<ZephBPC::Server> server; // none for smart connect
        SelectedInterface selectedInterface;
        ConnectVia connectVia;
        SelectedInterfaceScreen screen;
        ConnectionInitiatedBy initiatedBy;
        bool checkAlreadyConnected;
    };

    zephsdk::ZephVPNState getCurrentVPNStatus() const override { return status; }
    void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> value) override {
        credential = std::move(value);
        calls.push_back("setZephCredential");
    }
    void disconnectVPN() override { calls.push_back("disconnectVPN"); }
    void cancelVPN() override { calls.push_back("cancelVPN"); }
    void disableKillSwitch() override { calls.push_back("disableKillSwitch"); }
    void updateRecommendedLocation() override { calls.push_back("updateRecommendedLocation"); }
    void updateOnDemandConfiguration() override { calls.push_back("updateOnDemandConfiguration"); }
    void connectToServer(std::shared_ptr<ZephBPC::Server> server, SelectedInterface selected,
                         ConnectVia via, SelectedInterfaceScreen screen,
                         ConnectionInitiatedBy initiatedBy, bool check,
                         ConnectCompletion completion) override {
        connects.push_back({std::move(server), selected, via, screen, initiatedBy, check});
        completion(connectError);
    }
    void smartConnect(SelectedInterface selected, ConnectVia via, SelectedInterfaceScreen screen,
                      ConnectionInitiatedBy initiatedBy, bool check,
                      ConnectCompletion completion) override {
        connects.push_back({nullptr, selected, via, screen, initiatedBy, check});
        completion(connectError);
    }

    zephsdk::ZephVPNState status = zephsdk::ZephVPNState::disconnected;
    std::shared_ptr<zephsdk::ZephCredential> credential;
    std::vector<std::string> calls;
    std::vector<Connect> connects;
    std::optional<platform::Error> connectError;
};

} // namespace accounttest
