#pragma once

#include "platform/observable/Observable.h"

#include <memory>

class ZephControl;

// The cancel button of the dashboard's strip. A click asks the helper whether a kill-switch
// firewall is active; without one the attempt is cancelled at once, with one the user is asked
// first (the confirmation alert cancels). Main thread only; the helper's answers are moved to
// the main executor.
class DashboardCancelModel {
public:
    explicit DashboardCancelModel(std::shared_ptr<ZephControl> zeph);
    ~DashboardCancelModel();
    DashboardCancelModel(const DashboardCancelModel&) = delete;
    DashboardCancelModel& operator=(const DashboardCancelModel&) = delete;

    // Off from the click until the firewall's answer has arrived.
    platform::Observable<bool> enabled{true};

    void cancelConnectionClicked();

private:
    void firewallAnswered(bool firewallActive);

    std::shared_ptr<ZephControl> zeph_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
