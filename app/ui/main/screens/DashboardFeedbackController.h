#pragma once

#include "app/core/screens/Spring.h"
#include "app/ui/main/DashboardFeedbackModel.h"

#include <QFrame>

#include <chrono>

class QAnimationGroup;
class QLabel;
class QWidget;

// The in-session rating view: the question with thumbs up and down, or the thank-you text once
// this connection was rated. A rating fades the question out while the thanks spring up in its
// place.
class DashboardFeedbackController : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds questionFadeDuration{300};
    // The thanks grow from their centre on this spring, for its settling time.
    static constexpr Spring greetingsSpring{.mass = 1, .stiffness = 100, .damping = 10};

    explicit DashboardFeedbackController(std::shared_ptr<ZephDashboardControl> zeph,
                                         QWidget* parent = nullptr);

    DashboardFeedbackModel& model() { return model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showGreetings();
    void animateGreetings(QAnimationGroup& group);

    DashboardFeedbackModel model_;
    QWidget* viewFeedback_;
    QLabel* question_ = nullptr;
    QLabel* viewFeedbackGreetings_;
    bool thanked_ = false;
};
