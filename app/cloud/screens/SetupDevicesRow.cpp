/*
 * Draws one device as a rounded card and lets its row model decide the icon and the fill. A device
 * goes in through setObjectValue; icon bytes and a colour name come back through two observers
 * that lead to showIcon and applyFill. Pointer and click events are only passed to the model, so a
 * hover changes the card by way of the model's colour.
 */
#include "app/cloud/screens/SetupDevicesRow.h"

#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

SetupDevicesRow::SetupDevicesRow(QWidget* parent)
    : QWidget(parent), icon_(PlainText::label(this)), name_(PlainText::label(this)),
      open_(new MoButton(this)) {
    setObjectName(QStringLiteral("setupDevicesRow"));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(60);
    icon_->setObjectName(QStringLiteral("deviceIconLabel"));
    icon_->setFixedSize(iconSide, iconSide);
    name_->setObjectName(QStringLiteral("deviceNameLabel"));
    name_->setTextFormat(Qt::PlainText);
    QFont font = name_->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    name_->setFont(font);
    open_->setObjectName(QStringLiteral("openURLButton"));
    open_->setTitle(QStringLiteral("›"));
    open_->setFixedSize(32, 32);
    // Half of the 32 pixel side, which makes the button a circle.
    open_->setCornerRadius(16);
    open_->setPointingHandCursor(true);
    QFont arrow = open_->font();
    arrow.setPointSizeF(arrow.pointSizeF() * 1.6);
    open_->setFont(arrow);
    connect(open_, &QPushButton::clicked, this, [this] { openURLClicked(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(icon_);
    layout->addWidget(name_, 1);
    layout->addWidget(open_);

    iconObservation_ = model_.iconData.observe([this](const auto&) { showIcon(); });
    fillObservation_ = model_.backgroundColor.observe([this](themeColorName) { applyFill(); });
    applyTheme();
    // The appearance picks the icon variant as well as the colours.
    QtAppearanceProvider::onChange(this, [this] {
        // Recolours at once and redraws the icon from the bytes at hand; the icon refreshed next
        // arrives through iconObservation_.
        applyTheme();
        model_.refreshIcon();
    });
}

void SetupDevicesRow::applyTheme() {
    open_->setTitleColor(ThemeColors::color(themeColorName::Secondary));
    applyFill();
    showIcon();
}

// A colour missing from the theme leaves the card as it is.
void SetupDevicesRow::applyFill() {
    if (const auto named = ThemeColors::namedColor(assetName(model_.backgroundColor.get())))
        fill_ = *named;
    update();
}

void SetupDevicesRow::setObjectValue(std::any value) {
    // The pointer form of any_cast gives null for another type instead of throwing, so the name
    // then stays as it was.
    if (const auto* device = std::any_cast<SetupDevicesRowModel::Device>(&value)) {
        name_->setText(QString::fromStdString(device->name));
        open_->setAccessibleName(name_->text());
    }
    // Moved only now, because the device pointer above points into value. The model gets values of
    // other types too.
    model_.setObjectValue(std::move(value));
}

void SetupDevicesRow::showIcon() {
    // Emptied first, so that missing or undecodable bytes end in the placeholder and not in the
    // previous icon.
    iconImage_ = QPixmap();
    if (const auto& bytes = model_.iconData.get())
        iconImage_.loadFromData(bytes->data(), static_cast<uint>(bytes->size()));
    const qreal ratio = devicePixelRatioF();
    if (iconImage_.isNull()) {
        icon_->setPixmap(Images::pixmap("DevicePlaceholder", icon_->size(), ratio));
        return;
    }
    // Scaled in device pixels to stay sharp. At ratio 2 the 32 pixel label asks for 64, so a 128
    // by 64 picture becomes 64 by 32, and the ratio set below makes it draw as 32 by 16.
    QPixmap scaled =
        iconImage_.scaled(icon_->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    icon_->setPixmap(scaled);
}

void SetupDevicesRow::openURLClicked() {
    model_.openURLClicked();
}

void SetupDevicesRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    model_.mouseEntered();
}

void SetupDevicesRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    model_.mouseExited();
}

void SetupDevicesRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel inset keeps the smoothed edge inside the widget: a row 300 wide gets a card
    // from 0.5 to 299.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, fill_);
}
