#pragma once

#include "app/ui/main/DashboardRecentModel.h"

#include <QWidget>

#include <memory>

class QLabel;

// The recent card of the dashboard's strip: the flag and name of the newest recent location;
// a click connects to it. It reads the recents when it is made and again each time it is shown.
class DashboardRecentController : public QWidget {
    Q_OBJECT
public:
    explicit DashboardRecentController(std::shared_ptr<ZephControl> zeph,
                                       QWidget* parent = nullptr);
    ~DashboardRecentController() override;

    DashboardRecentModel& model() { return model_; }
    // The card's action.
    void recentClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showRecent();
    void fitHeight();

    DashboardRecentModel model_;
    QLabel* caption_;
    QLabel* flag_;
    QLabel* name_;
    bool hovered_ = false;
    platform::Observation recentObservation_;
};
