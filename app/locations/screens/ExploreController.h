#pragma once

#include "app/locations/ExploreModel.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MoButton;
class QLabel;

namespace platform {
class Executor;
}

// The ping refresh view above the countries list: when the latencies were last measured, and a
// button asking the countries list for new ones. Shown while the ping setting is on.
class ExploreController : public QWidget {
    Q_OBJECT
public:
    // Null centre and queue: the default centre and the main queue.
    explicit ExploreController(PreservedPreferences preference,
                               platform::NotificationCenter* center = nullptr,
                               std::shared_ptr<platform::Executor> mainQueue = nullptr,
                               QWidget* parent = nullptr);

    ExploreModel model;
    platform::Observable<bool> showRefreshPingView{false};
    platform::Observable<std::optional<std::string>> lastPing;
    platform::Observable<bool> refreshing{false};

    void refreshPingClicked();
    // The countries list's load: a refresh also ends when the load ends without a ping (it
    // failed, or an account switch dropped it), so the button comes back.
    void followLoads(platform::Observable<bool>& fetching);

    // The view's content, hidden while ping is off.
    QWidget* bar() const { return bar_; }
    QLabel* lastPingLabel() const { return lastPingLabel_; }
    MoButton* refreshButton() const { return refreshButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    platform::NotificationCenter* center_;
    QWidget* bar_;
    QLabel* lastPingLabel_;
    MoButton* refreshButton_;
    std::vector<platform::ObserverToken> observers_;
    std::vector<platform::Observation> observations_;
};
