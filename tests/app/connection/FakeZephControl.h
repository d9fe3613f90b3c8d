/*
 * Records what a caller asks of the VPN control interface and replies from public fields that the
 * test fills in beforehand. The three connect methods each store one record in a common form and
 * pass their completion to a single private method, which decides when the answer runs. Other
 * commands add a line of text to a second list, so the order between a connect and another command
 * is not kept. Nothing here changes the status by itself: after a connect or a disconnect, the
 * test has to set it.
 */
#pragma once

#include "app/connection/ZephDashboardControl.h"
#include "app/locations/ZephBPC.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The VPN facade as a recorder whose engine status, connection and connect answer the test
// sets. Calls
// other than connects are recorded by name ("disconnectVPN", "setDoCheckInternetConnectivity
// false", ...). A connect is answered with `connectError` through `deliver`, which runs it at
// once unless the test sets another way (for example from a thread of its own, as the engine
// does).
class FakeZephControl : public ZephDashboardControl {
public:
    // One connect request in a single field order, whichever of the three methods it came through,
    // so that a test can compare whole lists of requests.
    struct Connect {
        std::shared_ptr<ZephBPC::Server> server; // none for smart connect
        SelectedInterface selectedInterface;
        ConnectVia connectVia;
        SelectedInterfaceScreen screen;
        ConnectionInitiatedBy initiatedBy;
        bool checkAlreadyConnected;
        // False by default because only one of the connect methods takes this flag; the records of
        // the other two leave it out.
        bool forceIKEv2 = false;
        // Servers are compared as shared pointers: two separate servers with equal fields make the
        // records unequal, so an expected record must hold the object that was passed in.
        friend bool operator==(const Connect&, const Connect&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Connect& c) {
            // Gives failure messages a readable form, such as {Berlin, List, City, Location, User,
            // check}. The two flags are printed only when they are set.
            return out << "{" << (c.server ? c.server->name : "smart connect") << ", "
                       << rawValue(c.selectedInterface) << ", " << rawValue(c.connectVia) << ", "
                       << rawValue(c.screen) << ", " << rawValue(c.initiatedBy)
                       << (c.checkAlreadyConnected ? ", check" : "")
                       << (c.forceIKEv2 ? ", IKEv2" : "") << "}";
        }
    };

    zephsdk::ZephVPNState getCurrentVPNStatus() const override { return status; }
    bool isInitialized() const override { return initialized; }
    void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> value) override {
        // The list of calls gets just the method's name, so the value must be checked through this
        // field, which holds the latest one.
        credential = std::move(value);
        calls.push_back("setZephCredential");
    }
    void disconnectVPN() override { calls.push_back("disconnectVPN"); }
    void disableKillSwitch() override { calls.push_back("disableKillSwitch"); }
    void updateRecommendedLocation() override { calls.push_back("updateRecommendedLocation"); }
    void updateOnDemandConfiguration() override { calls.push_back("updateOnDemandConfiguration"); }
    void cancelVPN() override { calls.push_back("cancelVPN"); }
    void reconnectVPN() override { calls.push_back("reconnectVPN"); }
    bool hasLastConnection() const override { return lastConnection; }
    // Answers `reconnectRefusal`.
    std::optional<platform::Error> reconnectAutomatically() override {
        calls.push_back("reconnectAutomatically");
        return reconnectRefusal;
    }
    void setDoCheckInternetConnectivity(bool check) override {
        calls.push_back(std::string("setDoCheckInternetConnectivity ") +
                        (check ? "true" : "false"));
    }

    void connectToServer(std::shared_ptr<ZephBPC::Server> server, SelectedInterface selected,
                         ConnectVia via, SelectedInterfaceScreen screen,
                         ConnectionInitiatedBy initiatedBy, bool check,
                         ConnectCompletion completion) override {
        // The request is stored before it is answered, so a completion that runs at once already
        // finds it in the list.
        connects.push_back({std::move(server), selected, via, screen, initiatedBy, check});
        answer(std::move(completion));
    }
    void connectToServer(std::shared_ptr<ZephBPC::Server> server, ConnectVia via,
                         SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                         SelectedInterface selected, bool forceIKEv2, bool check,
                         ConnectCompletion completion) override {
        // The selected interface is the fifth parameter here but the second field of the record.
        // Keep the reordering in step with the fields, which are filled by position.
        connects.push_back(
            {std::move(server), selected, via, screen, initiatedBy, check, forceIKEv2});
        answer(std::move(completion));
    }
    void smartConnect(SelectedInterface selected, ConnectVia via, SelectedInterfaceScreen screen,
                      ConnectionInitiatedBy initiatedBy, bool check,
                      ConnectCompletion completion) override {
        // The null server is what marks a smart connect, both in comparisons and in the printed
        // form.
        connects.push_back({nullptr, selected, via, screen, initiatedBy, check});
        answer(std::move(completion));
    }

    ConnectionInfo connectionInfo() const override { return info; }
    std::optional<std::chrono::system_clock::time_point> getConnectedTime() const override {
        return connectedTime;
    }
    // Kept until the test answers it.
    void getConnectedLocation(ConnectedLocationCompletion completion) override {
        // Requests pile up in the order they came, so a test can hold several open and answer them
        // late or out of turn.
        locationRequests.push_back(std::move(completion));
    }

    zephsdk::ZephVPNState status = zephsdk::ZephVPNState::disconnected;
    // What isInitialized answers: the engine has told its delegate it is ready.
    bool initialized = false;
    ConnectionInfo info;
    // Empty until the test sets it, which is the reply for no known connection time.
    std::optional<std::chrono::system_clock::time_point> connectedTime;
    std::vector<ConnectedLocationCompletion> locationRequests;
    std::shared_ptr<zephsdk::ZephCredential> credential;
    std::vector<std::string> calls;
    std::vector<Connect> connects;
    // Empty means that the connect succeeds. It applies to each later connect until the test
    // changes it.
    std::optional<platform::Error> connectError;
    std::optional<platform::Error> reconnectRefusal;
    // What hasLastConnection answers.
    bool lastConnection = true;
    // Receives the finished answer as a function to run. If it neither runs nor keeps that
    // function, the connect is left without an answer.
    std::function<void(std::function<void()>)> deliver;

private:
    void answer(ConnectCompletion completion) {
        // A caller may pass no completion; the connect has been recorded by then, and the delivery
        // function is not called.
        if (!completion)
            return;
        // Copies the error now, so changing it afterwards does not alter an answer still waiting
        // to be delivered. The completion is moved in, which lets the call outlive this method.
        auto call = [completion = std::move(completion), error = connectError] {
            completion(error);
        };
        if (deliver)
            deliver(std::move(call));
        else
            call();
    }
};
