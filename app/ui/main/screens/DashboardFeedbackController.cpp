#include "app/ui/main/screens/DashboardFeedbackController.h"

#include "app/core/Localization.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/FeedbackContainerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

DashboardFeedbackController::DashboardFeedbackController(std::shared_ptr<ZephDashboardControl> zeph,
                                                         QWidget* parent)
    : QFrame(parent), model_(std::move(zeph), EventTracker()), viewFeedback_(new QWidget(this)),
      viewFeedbackGreetings_(PlainText::label(this)) {
    setObjectName(QStringLiteral("dashboardFeedback"));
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(viewFeedback_);
    layout->addWidget(viewFeedbackGreetings_);

    const bool rated = model_.configure();
    viewFeedback_->setVisible(!rated);
    viewFeedbackGreetings_->setVisible(rated);
    connect(up, &QPushButton::clicked, this, [this] {
        showGreetings();
        model_.thumbsUp();
    });
    connect(down, &QPushButton::clicked, this, [this] { model_.thumbsDown(); });
    auto token = std::make_shared<platform::ObserverToken>();
    *token = platform::NotificationCenter::defaultCenter().addObserver(
        FeedbackContainerModel::ratingsGivenNotification,
        [this](const platform::Notification&) { showGreetings(); });
    connect(this, &QObject::destroyed, [token] { token->reset(); });
}

QSize DashboardFeedbackController::sizeHint() const {
    // Wide enough for the question on one line; a narrower host makes it wrap.
    QSize hint = QFrame::sizeHint();
    if (viewFeedback_->isVisibleTo(this)) {
        const int oneLine = question_->fontMetrics().horizontalAdvance(question_->text()) + 1;
        hint.rwidth() += std::max(0, oneLine - question_->sizeHint().width());
    }
    return hint;
}

void DashboardFeedbackController::showGreetings() {
    viewFeedback_->hide();
    viewFeedbackGreetings_->show();
}

void DashboardFeedbackController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, ThemeColors::color(themeColorName::Card));
}
