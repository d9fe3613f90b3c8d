#include "app/ui/settings/screens/AlertDialog.h"

#include "app/core/AddressAccessory.h"
#include "app/core/TextFieldAccessory.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/WidgetAccessory.h"
#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/screens/AddressView.h"
#include "app/ui/settings/screens/AutoDialView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int iconSize = 56;

QPixmap alertIcon(AlertStyle style, qreal ratio) {
    QPixmap icon = Images::pixmap("AppIcon", QSize(iconSize, iconSize), ratio);
    if (style != AlertStyle::Critical || icon.isNull())
        return icon;
    // The critical style: the caution mark over the lower right of the application's icon.
    const QPixmap caution = Images::pixmap("AlertCaution", QSize(28, 28), ratio);
    QPainter painter(&icon);
    painter.drawPixmap(QPoint(iconSize - 28, iconSize - 28), caution);
    return icon;
}

// The view of an accessory: a screen's own widget, or the view of a model's accessory.
QWidget* accessoryWidget(const std::shared_ptr<AlertAccessory>& accessory) {
    if (const auto* widget = dynamic_cast<const WidgetAccessory*>(accessory.get()))
        return widget->widget();
    if (auto field = std::dynamic_pointer_cast<TextFieldAccessory>(accessory)) {
        auto* edit = new QPlainTextEdit(QString::fromStdString(field->stringValue));
        edit->setObjectName(QStringLiteral("alertTextEdit"));
        edit->setPlaceholderText(QString::fromStdString(field->placeholder));
        edit->setAccessibleName(edit->placeholderText());
        edit->setTabChangesFocus(true);
        edit->setFixedSize(field->width, field->height);
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                         [edit, field] { field->stringValue = edit->toPlainText().toStdString(); });
        return edit;
    }
    if (const auto* address = dynamic_cast<const AddressAccessory*>(accessory.get()))
        return new AddressView(QString::fromStdString(address->address));
    if (auto countdown = std::dynamic_pointer_cast<AutoDialModel>(accessory))
        return new AutoDialView(countdown);
    return nullptr;
}

} // namespace

AlertDialog::AlertDialog(const AlertContent& alert, QWidget* parent)
    : QDialog(parent), escapeResponse_(alert.escapeResponse()) {
    setObjectName(QStringLiteral("alertDialog"));
    setWindowTitle(QString::fromStdString(alert.messageText));
    setSizeGripEnabled(false);

    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("alertIconLabel"));
    iconLabel->setPixmap(alertIcon(alert.alertStyle, devicePixelRatioF()));
    iconLabel->setFixedSize(iconSize, iconSize);

    auto* titleLabel = PlainText::label(QString::fromStdString(alert.messageText));
    titleLabel->setObjectName(QStringLiteral("alertTitleLabel"));
    titleLabel->setWordWrap(true);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    titleLabel->setFont(titleFont);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(titleLabel);
    if (!alert.informativeText.empty()) {
        auto* messageLabel = PlainText::label(QString::fromStdString(alert.informativeText));
        messageLabel->setObjectName(QStringLiteral("alertMessageLabel"));
        messageLabel->setWordWrap(true);
        messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(messageLabel);
    }
    QWidget* accessory = accessoryWidget(alert.accessoryView);
    if (accessory)
        texts->addWidget(accessory);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    const auto titles = alert.shownButtons();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const int response = AlertResponse::firstButton + static_cast<int>(i);
        auto* button = new QPushButton(QString::fromStdString(titles[i]));
        button->setObjectName(QStringLiteral("alertButton%1").arg(response));
        button->setAccessibleName(button->text());
        button->setMinimumWidth(88);
        connect(button, &QPushButton::clicked, this, [this, response] { done(response); });
        if (i == 0) {
            button->setDefault(true);
            button->setAutoDefault(true);
        }
        buttons_.push_back(button);
    }
    // Right to left: the first button at the right edge.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it)
        buttonRow->addWidget(*it);
    texts->addSpacing(8);
    texts->addLayout(buttonRow);

    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(20, 20, 20, 16);
    body->setSpacing(16);
    body->addWidget(iconLabel, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    // Buttons in the theme: the first one, the default, in the accent colour.
    setStyleSheet(ThemeColors::dialogButtonStyleSheet());
    // The keyboard starts where the alert asks for text, else on the default button.
    if (std::dynamic_pointer_cast<TextFieldAccessory>(alert.accessoryView))
        accessory->setFocus();
    else
        buttons_.front()->setFocus();
    // 440 wide, or as wide as its buttons need side by side with their whole titles (in the
    // theme's padding).
    for (QPushButton* button : buttons_)
        button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
    setFixedWidth(std::max(440, minimumSizeHint().width()));
    // As wide as the window it belongs to where that is narrower (the sign-in window), but
    // never narrower than its buttons need in their styled size (a French title is long).
    ensurePolished();
    int buttonsWidth = buttonRow->spacing() * static_cast<int>(buttons_.size() - 1);
    for (const QPushButton* button : buttons_)
        buttonsWidth += std::max(button->minimumWidth(), button->sizeHint().width());
    const QMargins margins = body->contentsMargins();
    const int needed =
        margins.left() + iconSize + body->spacing() + buttonsWidth + margins.right();
    if (parent && parent->window()->isVisible() && parent->window()->width() < width())
        setFixedWidth(std::max(parent->window()->width(), needed));
    // As tall as the wrapped texts need at this width (the size Qt would pick is measured at the
    // layout's narrower preferred width).
    resize(width(), heightForWidth(width()));
}

void AlertDialog::reject() {
    done(escapeResponse_);
}
