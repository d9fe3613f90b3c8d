#pragma once

#include "app/ui/main/FeedbackContainerModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DashboardFeedbackController;
class LottieView;

// The feedback star of the dashboard: shown while an unrated connection is up; a click opens
// the in-session rating view in `ratingHost` (its layout's first row) and turns the star into a
// close mark.
class FeedbackContainerController : public QWidget {
    Q_OBJECT
public:
    FeedbackContainerController(std::shared_ptr<ZephDashboardControl> zeph, QWidget* ratingHost,
                                QWidget* parent = nullptr);
    ~FeedbackContainerController() override;

    FeedbackContainerModel& model() { return model_; }
    DashboardFeedbackController* ratingView() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<ZephDashboardControl> zeph_;
    QWidget* ratingHost_;
    FeedbackContainerModel model_;
    LottieView* feedbackAnimationView_;
    QPointer<DashboardFeedbackController> showing_;
    platform::Observation hiddenObservation_;
};
