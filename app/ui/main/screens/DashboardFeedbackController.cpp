/*
 * Asks for a rating of the connection and replaces the question with thanks once one is given.
 * Question and thanks share one grid cell, and the model's configure decides which of them is
 * visible at the start. A thumbs-up shows the thanks directly; otherwise they come with the
 * ratings-given notification. Both ways lead to showGreetings, where the thanked_ flag lets the
 * swap happen just once.
 */
#include "app/ui/main/screens/DashboardFeedbackController.h"

#include "app/core/Localization.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/Seen.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/TransformEffect.h"
#include "app/ui/main/FeedbackContainerModel.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <utility>

// The model is built first, as the question's text is read from it while the widgets are made.
DashboardFeedbackController::DashboardFeedbackController(std::shared_ptr<ZephDashboardControl> zeph,
                                                         QWidget* parent)
    : QFrame(parent), model_(std::move(zeph), EventTracker()), viewFeedback_(new QWidget(this)),
      viewFeedbackGreetings_(PlainText::label(this)) {
    setObjectName(QStringLiteral("dashboardFeedback"));
    viewFeedback_->setObjectName(QStringLiteral("feedbackQuestionView"));
    question_ = PlainText::label(QString::fromStdString(model_.feedbackText()), viewFeedback_);
    auto* question = question_;
    question->setObjectName(QStringLiteral("feedbackTextLabel"));
    question->setWordWrap(true);
    auto* up = new MoButton(viewFeedback_);
    auto* down = new MoButton(viewFeedback_);
    up->setObjectName(QStringLiteral("thumbsUpButton"));
    down->setObjectName(QStringLiteral("thumbsDownButton"));
    up->setTitle(QStringLiteral("✓"));
    down->setTitle(QStringLiteral("✕"));
    for (auto* button : {up, down}) {
        button->setFixedSize(34, 34);
        // Half of the 34-pixel side, so the buttons are circles.
        button->setCornerRadius(17);
        button->setPointingHandCursor(true);
        button->setBackgroundColor(ThemeColors::color(themeColorName::Card));
    }
    auto* row = new QHBoxLayout(viewFeedback_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(question, 1);
    row->addWidget(up);
    row->addWidget(down);
    viewFeedbackGreetings_->setObjectName(QStringLiteral("feedbackGreetingsLabel"));
    viewFeedbackGreetings_->setAlignment(Qt::AlignCenter);
    viewFeedbackGreetings_->setText(QString::fromStdString(
        Localization::localizedString("connection.rating.greetings.message")));
    // The thanks take the question's place.
    markOverlapsSiblings(viewFeedbackGreetings_);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    // Both go into cell 0, 0, so the card keeps room for the larger one and the thanks can grow
    // while the question is still fading.
    layout->addWidget(viewFeedback_, 0, 0);
    layout->addWidget(viewFeedbackGreetings_, 0, 0);

    // True when this connection already has its rating; the thanks then stand there from the
    // start, without animation.
    const bool rated = model_.configure();
    viewFeedback_->setVisible(!rated);
    viewFeedbackGreetings_->setVisible(rated);
    // The thanks start before the model is told, so they do not wait for the notification. When
    // that arrives, showGreetings finds thanked_ set and returns.
    connect(up, &QPushButton::clicked, this, [this] {
        showGreetings();
        model_.thumbsUp();
    });
    // No thanks here: a thumbs-down alone is not answered on the card, which waits for the
    // ratings-given notification.
    connect(down, &QPushButton::clicked, this, [this] { model_.thumbsDown(); });
    // The callback captures this, so its token is reset when the widget is destroyed. The
    // connected lambda shares ownership of the token and so keeps it alive until then.
    auto token = std::make_shared<platform::ObserverToken>();
    *token = platform::NotificationCenter::defaultCenter().addObserver(
        FeedbackContainerModel::ratingsGivenNotification,
        [this](const platform::Notification&) { showGreetings(); });
    connect(this, &QObject::destroyed, [token] { token->reset(); });
}

QSize DashboardFeedbackController::sizeHint() const {
    // Wide enough for the question on one line; a narrower host makes it wrap.
    QSize hint = QFrame::sizeHint();
    // Asks whether the question was hidden within this card, not whether it is on screen, so the
    // hint is already right before the window is shown.
    if (viewFeedback_->isVisibleTo(this)) {
        const int oneLine = question_->fontMetrics().horizontalAdvance(question_->text()) + 1;
        // Adds just what the wrapping label's own hint lacks: with text 320 wide, oneLine is 321,
        // and a label hint of 200 widens the card by 121. A label already wide enough adds 0.
        hint.rwidth() += std::max(0, oneLine - question_->sizeHint().width());
    }
    return hint;
}

void DashboardFeedbackController::showGreetings() {
    // A thumbs-up shows them itself and again on the rating's notice.
    if (std::exchange(thanked_, true))
        return;
    // Unseen, the two are swapped at once and end up as the animation would leave them.
    if (!canBeSeen(*this)) {
        viewFeedback_->hide();
        viewFeedbackGreetings_->show();
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    auto* fadeEffect = new QGraphicsOpacityEffect(viewFeedback_);
    viewFeedback_->setGraphicsEffect(fadeEffect);
    auto* fade = new QPropertyAnimation(fadeEffect, "opacity", group);
    fade->setDuration(static_cast<int>(questionFadeDuration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // At opacity 0 the question would still take clicks on its buttons, so it is hidden when the
    // fade ends.
    connect(fade, &QAbstractAnimation::finished, viewFeedback_, &QWidget::hide);
    animateGreetings(*group);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Adds the growth to the caller's group, so it starts together with the question's fade. The label
// is shown here already, before the group runs.
void DashboardFeedbackController::animateGreetings(QAnimationGroup& group) {
    auto* effect = TransformEffect::of(*viewFeedbackGreetings_, QPointF(0.5, 0.5));
    // Set before the label is shown, so it cannot flash up at full size first.
    effect->setScale(0);
    auto* grow = new QPropertyAnimation(effect, "scale", &group);
    // Duration and curve come from the same spring and must stay a pair. With mass 1, stiffness
    // 100 and damping 10 the damping ratio is 10 / (2 × √100) = 0.5, so such a spring overshoots
    // before it rests.
    grow->setDuration(static_cast<int>(SpringCurves::settlingTime<greetingsSpring>().count()));
    grow->setEasingCurve(SpringCurves::settling<greetingsSpring>());
    grow->setStartValue(0.0);
    grow->setEndValue(1.0);
    // At full size the effect has done its work, so it is handed over for removal and the label
    // can be drawn plainly.
    connect(grow, &QAbstractAnimation::finished, viewFeedbackGreetings_,
            [greetings = viewFeedbackGreetings_] { TransformEffect::removeLater(*greetings); });
    viewFeedbackGreetings_->show();
}

void DashboardFeedbackController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, ThemeColors::color(themeColorName::Card));
}
