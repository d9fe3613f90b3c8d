#include "app/ui/main/screens/FeedbackContainerController.h"

#include "app/core/Localization.h"
#include "app/ui/main/screens/DashboardFeedbackController.h"
#include "app/ui/main/screens/LottieView.h"

#include <QBoxLayout>

#include <algorithm>

namespace {
constexpr int starGap = 8;
} // namespace

FeedbackContainerController::FeedbackContainerController(std::shared_ptr<ZephDashboardControl> zeph,
                                                         QWidget* ratingHost, QWidget* parent)
    : QWidget(parent), zeph_(zeph), ratingHost_(ratingHost), model_(std::move(zeph)),
      feedbackAnimationView_(new LottieView(this)) {
    setObjectName(QStringLiteral("buttonFeedback"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(Localization::localizedString("feedback.star.tooltip")));
    setAccessibleName(toolTip());
    feedbackAnimationView_->setGeometry(rect());
    feedbackAnimationView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    feedbackAnimationView_->setAnimation("feedback_star_to_close");
    feedbackAnimationView_->setLoops(false);
    model_.playStar = [this](double from, double to) {
        feedbackAnimationView_->setProgressRange(from, to);
        feedbackAnimationView_->play();
    };
    model_.presentRating = [this] {
        auto* view = new DashboardFeedbackController(zeph_, ratingHost_);
        // Above the connect button, centred and clear of the star in the corner.
        if (parentWidget() == ratingHost_)
            view->setMaximumWidth(std::max(0, 2 * (x() - starGap) - ratingHost_->width()));
        if (auto* layout = qobject_cast<QBoxLayout*>(ratingHost_->layout()))
            layout->insertWidget(1, view, 0, Qt::AlignHCenter);
        showing_ = view;
    };
    model_.dismissRating = [this] {
        if (showing_)
            showing_->deleteLater();
        showing_ = nullptr;
    };
    hiddenObservation_ = model_.hidden.observe([this](bool hidden) { setVisible(!hidden); }, true);
}

FeedbackContainerController::~FeedbackContainerController() = default;

DashboardFeedbackController* FeedbackContainerController::ratingView() const {
    return showing_;
}

void FeedbackContainerController::mousePressEvent(QMouseEvent*) {
    model_.feedbackButtonClicked();
}
