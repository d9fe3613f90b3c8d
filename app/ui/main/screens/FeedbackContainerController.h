#pragma once

#include "app/ui/main/FeedbackContainerModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DashboardFeedbackController;
class LottieView;

// The feedback star of the dashboard: shown while an unrated connection is up; a click opens
// the in-session rating view and turns the star into a close mark. A layer over the page: the
// star sits in its bottom-right corner and the rating view pops up out of the star
// (FeedbackAnimator); elsewhere the layer lets clicks through to the page beneath.
class FeedbackContainerController : public QWidget {
    Q_OBJECT
public:
    static constexpr int starSide = 40;

    explicit FeedbackContainerController(std::shared_ptr<ZephDashboardControl> zeph,
                                         QWidget* parent = nullptr);
    ~FeedbackContainerController() override;

    FeedbackContainerModel& model() { return model_; }
    // The star's area (it holds the star's animation).
    QWidget* feedbackButton() const { return feedbackButton_; }
    DashboardFeedbackController* ratingView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentRating();
    void dismissRating();
    // Takes clicks only where the star and a rating view are (or may be drawn while it moves).
    void updateMask();

    std::shared_ptr<ZephDashboardControl> zeph_;
    FeedbackContainerModel model_;
    QWidget* feedbackButton_;
    LottieView* feedbackAnimationView_;
    QPointer<DashboardFeedbackController> showing_;
    // A rating view on its way out.
    QPointer<DashboardFeedbackController> closing_;
    platform::Observation hiddenObservation_;
};
