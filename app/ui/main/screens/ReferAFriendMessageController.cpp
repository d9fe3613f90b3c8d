#include "app/ui/main/screens/ReferAFriendMessageController.h"

#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QVBoxLayout>

ReferAFriendMessageController::ReferAFriendMessageController(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("referAFriendMessageController"));
    label_->setObjectName(QStringLiteral("referAFriendMessageLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::RichText);
    label_->setWordWrap(true);
    label_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    // The line keeps its place while hidden, so the dashboard does not move.
    QSizePolicy policy = label_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label_->setSizePolicy(policy);
    messageObservation_ = model_.message.observe([this](const auto&) { showMessage(); });
    hideObservation_ = model_.hide.observe([this](bool hide) {
        label_->setHidden(hide);
        // Hidden, it lets clicks through to what lies under its place (the expanded card).
        setAttribute(Qt::WA_TransparentForMouseEvents, hide);
    });
    QtAppearanceProvider::onChange(this, [this] { showMessage(); });
    model_.viewDidLoad();
}

ReferAFriendMessageController::~ReferAFriendMessageController() = default;

void ReferAFriendMessageController::showMessage() {
    const auto& message = model_.message.get();
    if (!message) {
        label_->clear();
        return;
    }
    const QString text = QString::fromStdString(message->text);
    const QString button = QString::fromStdString(message->buttonText);
    ThemeColors::setWidgetColor(*label_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::OnBackground));
    label_->setText(QStringLiteral("%1 <span style=\"color:%2\">%3</span>")
                        .arg(text.toHtmlEscaped(), ThemeColors::color(themeColorName::Link).name(),
                             button.toHtmlEscaped()));
    label_->setAccessibleName(text + QLatin1Char(' ') + button);
}

void ReferAFriendMessageController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dashboard page came into view (its tab chosen, the window shown from hidden); a
    // window brought back from the task bar sends a spontaneous event, and is no new showing.
    if (!event->spontaneous())
        model_.viewWillAppear();
}

void ReferAFriendMessageController::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !label_->isHidden() &&
        label_->geometry().contains(event->position().toPoint()))
        model_.messageClicked();
}
