#include "app/ui/main/screens/ReferAFriendMessageController.h"

#include "app/core/screens/FocusRing.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QKeyEvent>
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
    // The line is drawn, not interacted with: its clicks are the banner's (a rich-text label
    // would take them for its own text).
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    // Room for the focus ring around the line.
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(label_);
    // The line keeps its place while hidden, so the dashboard does not move.
    QSizePolicy policy = label_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label_->setSizePolicy(policy);
    messageObservation_ = model_.message.observe([this](const auto&) { showMessage(); });
    hideObservation_ = model_.hide.observe([this](bool hide) {
        label_->setHidden(hide);
        // Hidden, it lets clicks through to what lies under its place (the expanded card), and
        // the keyboard passes it by.
        setAttribute(Qt::WA_TransparentForMouseEvents, hide);
        setFocusPolicy(hide ? Qt::NoFocus : Qt::TabFocus);
        if (hide && hasFocus())
            focusNextChild();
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
    // The link reads as one by its underline, not by its colour alone.
    label_->setText(
        QStringLiteral("%1 <span style=\"color:%2; text-decoration:underline\">%3</span>")
            .arg(text.toHtmlEscaped(), ThemeColors::color(themeColorName::Link).name(),
                 button.toHtmlEscaped()));
    label_->setAccessibleName(text + QLatin1Char(' ') + button);
    setAccessibleName(label_->accessibleName());
}

void ReferAFriendMessageController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dashboard page came into view (its tab chosen, the window shown from hidden); a
    // window brought back from the task bar sends a spontaneous event, and is no new showing.
    if (!event->spontaneous())
        model_.viewWillAppear();
}

bool ReferAFriendMessageController::onLine(const QPoint& position) const {
    return !label_->isHidden() && label_->geometry().contains(position);
}

void ReferAFriendMessageController::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here too.
    if (event->button() == Qt::LeftButton && onLine(event->position().toPoint()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ReferAFriendMessageController::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onLine(event->position().toPoint())) {
        event->accept();
        model_.messageClicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ReferAFriendMessageController::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!label_->isHidden() && !event->isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        model_.messageClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReferAFriendMessageController::paintEvent(QPaintEvent*) {
    if (!hasFocus() || label_->isHidden())
        return;
    // A ring around the line, as the application's buttons show focus.
    FocusRing::paint(*this, 6);
}
