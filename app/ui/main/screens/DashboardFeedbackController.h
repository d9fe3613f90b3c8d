#pragma once

#include "app/ui/main/DashboardFeedbackModel.h"

#include <QFrame>

class QLabel;
class QWidget;

// The in-session rating view: the question with thumbs up and down, or the thank-you text once
// this connection was rated.
class DashboardFeedbackController : public QFrame {
    Q_OBJECT
public:
    explicit DashboardFeedbackController(std::shared_ptr<ZephDashboardControl> zeph,
                                         QWidget* parent = nullptr);

    DashboardFeedbackModel& model() { return model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showGreetings();

    DashboardFeedbackModel model_;
    QWidget* viewFeedback_;
    QLabel* question_ = nullptr;
    QLabel* viewFeedbackGreetings_;
};
