#pragma once

#include "app/cloud/AppError.h"
#include "app/core/EventTracker.h"
#include "app/ui/main/ConnectionModel.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct ConnectionInfo;

// The dashboard's two state pages: the connection view (page 0) and the troubleshooting sheet
// (page 1, shown when a failure asks for troubleshooting, left when it is dismissed or a new
// attempt starts). Also the local connected/disconnected notices, the password-changed alert
// (held back while the troubleshooting page shows, and shown once it is left), the account alert
// of a refused automatic reconnect and, after a manual disconnect, the desired-outcome or
// store-rating prompt. Main thread only; notices are moved there.
class ConnectionStateModel {
public:
    enum class Notice { connected, disconnected };

    explicit ConnectionStateModel(ConnectionModel model = ConnectionModel(),
                                  platform::NotificationCenter& center =
                                      platform::NotificationCenter::defaultCenter());

    platform::Observable<int> selectedPage{0};

    // Hands the failed attempt's properties, then its error, to the troubleshooting page.
    std::function<void(const std::optional<EventTracker::Properties>& utcProperties,
                       std::shared_ptr<const AppError> error)>
        configureTroubleshoot;
    // Shows a local notice with the localised text; the desktop's notifications by default.
    std::function<void(const std::string& message)> notify;

    void zephStateDidChange(const ConnectionInfo& info);
    void passwordChanged(bool changed);

private:
    void disconnected(const ConnectionInfo& info);

    ConnectionModel model_;
    bool passwordChangedWaiting_ = false; // for the troubleshooting page to be left
    platform::Observation pageObservation_;
    MainQueueObservers observers_;
};
