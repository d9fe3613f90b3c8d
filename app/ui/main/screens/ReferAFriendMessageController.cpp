#include "app/ui/main/screens/ReferAFriendMessageController.h"

#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"

#include <QMouseEvent>

ReferAFriendMessageController::ReferAFriendMessageController(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("referAFriendMessageController"));
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
    messageObservation_ = model_.message.observe([this](const auto&) { showMessage(); });
    hideObservation_ = model_.hide.observe([this](bool hide) { setVisible(!hide); });
    QtAppearanceProvider::onChange(this, [this] { showMessage(); });
    model_.viewDidLoad();
}

ReferAFriendMessageController::~ReferAFriendMessageController() = default;

void ReferAFriendMessageController::showMessage() {
    const auto& message = model_.message.get();
    if (!message) {
        clear();
        return;
    }
    const QString text = QString::fromStdString(message->text);
    const QString button = QString::fromStdString(message->buttonText);
    ThemeColors::setWidgetColor(*this, QPalette::WindowText,
                                ThemeColors::color(themeColorName::OnBackground));
    setText(QStringLiteral("%1 <span style=\"color:%2\">%3</span>")
                .arg(text.toHtmlEscaped(), ThemeColors::color(themeColorName::Link).name(),
                     button.toHtmlEscaped()));
    setAccessibleName(text + QLatin1Char(' ') + button);
}

void ReferAFriendMessageController::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    model_.viewWillAppear();
}

void ReferAFriendMessageController::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        model_.messageClicked();
}
