#pragma once

#include "app/connection/ZephDashboardControl.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/ui/main/MainQueueObservers.h"
#include "app/ui/main/PortForwardingResponseModel.h"
#include "platform/dispatch/Executor.h"
#include "platform/objectstore/Result.h"
#include "platform/observable/Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// The connection detail panel while connected: the traffic rate in and out (1,024-based units,
// with a 0.6 s roll-up each time the panel appears), the expandable information card
// (protocol, kill switch, peer-to-peer, IP type, port forwarding) and the two add-on buttons.
// Main thread only; the engine's traffic reports are moved there.
class ConnectionDetailModel {
public:
    // Object: bool, true when the card starts to expand, false when it finished collapsing.
    static constexpr const char* connectionDetailOpenNotification = "ConnectionDetailOpen";
    // Posted by the in-session rating question; collapses the card.
    static constexpr const char* feedbackShownNotification = "FeedbackRatingsShown";
    static constexpr double collapsedCardHeight = 310;

    struct PortForwardingResult {
        enum class Kind { openedAll, blockedAll, loadFailed, notLoaded, portList };
        Kind kind;
        std::string ports; // portList only
        friend bool operator==(const PortForwardingResult&, const PortForwardingResult&) = default;
    };
    // Shows the add-on page at the decorated address in a sheet and answers its return code
    // (1 get, anything else cancel); nothing when there is no window.
    using ShowAddonDialog =
        std::function<void(const std::string& address, std::function<void(int code)> done)>;

    ConnectionDetailModel(std::shared_ptr<ZephDashboardControl> zeph, EventTracker eventTracker,
                          platform::NotificationCenter& center =
                              platform::NotificationCenter::defaultCenter());
    ~ConnectionDetailModel();

    platform::Observable<std::string> dataIn{std::string("0")};
    platform::Observable<std::string> dataOut{std::string("0")};
    platform::Observable<std::string> dataInUnit{std::string("Mbps")};
    platform::Observable<std::string> dataOutUnit{std::string("Mbps")};
    platform::Observable<std::string> dialedProtocol;
    platform::Observable<std::string> iksStatus;
    platform::Observable<std::string> iksStatusTextColor{std::string("Error")};
    platform::Observable<std::string> p2pStatus;
    platform::Observable<std::string> p2pStatusTextColor{std::string("Error")};
    platform::Observable<std::string> ipType{std::string("Shared")};
    platform::Observable<bool> isDedicatedConnection{false};
    platform::Observable<bool> loadingPortForwardingStatus{false};
    platform::Observable<std::string> portForwardingStatus;
    platform::Observable<bool> portForwardingStatusUpdated{false};
    // The card: expanded or collapsed (the screen animates between them).
    platform::Observable<bool> expanded{false};

    ShowAddonDialog showAddonDialog;
    // Sends the port-forwarding request; the account server's by default.
    using PortForwardingReply = platform::objectstore::Result<PortForwardingResponseModel>;
    std::function<void(std::function<void(PortForwardingReply)> completion)> sendPortForwardingRequest;

    // The panel's start: its observers and the first port-forwarding request.
    void viewDidLoad();
    // Every appearance: the numbers roll up for 0.6 s in 0.05 s steps.
    void viewWillAppear();
    void dataTransmitted(std::uint64_t bitsIn, std::uint64_t bitsOut);
    void infoButtonClicked();
    void expandDetails();
    void collapseDetails();
    // The screen's collapse animation finished.
    void collapseFinished();
    void retryButton();
    void buyDedicatedIpButtonClicked();
    void buyPortForwardingButtonClicked();

    std::string ipTypeText() const;
    bool hasPortForwardingAddon() const;
    // The result of a reply, with its analytics event.
    PortForwardingResult portForwardingResult(
        const platform::objectstore::Result<PortForwardingResponseModel>& reply);
    void applyPortForwardingResult(const PortForwardingResult& result);

    // A traffic count as the panel shows it: the number (at most two fraction digits, in the
    // locale's notation) and its unit ("bps", "Kbps", "Mbps", "Gbps", by 1,024).
    static std::pair<std::string, std::string> trafficText(std::uint64_t count);
    static std::string numberText(double value);

private:
    void requestPortForwardingStatus();
    void openMemberArea(AppLink page);
    void showAddon(AppLink details, AppLink afterGet, const std::string& addon);

    std::shared_ptr<ZephDashboardControl> zeph_;
    PreservedPreferences preservedPreference_;
    AppPreferences appPreferences_;
    User user_;
    EventTracker eventTracker_;
    std::shared_ptr<platform::Timer> numberTimer_;
    std::shared_ptr<platform::Timer> rollUpEnd_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::NotificationCenter& center_;
    std::unique_ptr<MainQueueObservers> observers_;
};
