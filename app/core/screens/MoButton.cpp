/*
 * Adds hover images, a fill, a title colour and a focus ring to QPushButton. Hovering swaps the
 * icon only while the tracking count is above zero. Painting has two paths: without a fill or a
 * corner radius the platform draws the whole button, otherwise the fill is drawn here and the
 * style adds only the label. The focus ring comes last on both paths.
 */
#include "app/core/screens/MoButton.h"

#include "app/core/screens/FocusRing.h"
#include "app/core/screens/ThemeColors.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

MoButton::MoButton(QWidget* parent) : QPushButton(parent) {
    // Runs before the click is delivered, for pointer and keyboard alike.
    connect(this, &QAbstractButton::released, this, [this] {
        // `released` also comes when a held pointer is dragged off the button, so the icon goes
        // back then too, without a click.
        if (revertOnClick)
            setIcon(normalImage);
    });
}

void MoButton::setHoverable(bool hoverable) {
    // The flag starts true with a count of 0, so icons change on hover only after a call with
    // true. Calling with true twice still leaves 1, and one call with false brings it to 0.
    hoverable_ = hoverable;
    if (hoverable)
        trackingAreas_ = 1;
    else if (trackingAreas_ > 0)
        --trackingAreas_;
}

void MoButton::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void MoButton::setTitleColor(std::optional<QColor> color) {
    titleColor_ = color;
    restyleTitle();
}

void MoButton::setTitle(const QString& title) {
    setText(title);
    restyleTitle();
}

void MoButton::restyleTitle() {
    if (!titleColor_)
        return;
    ThemeColors::setWidgetColor(*this, QPalette::ButtonText, *titleColor_);
    update();
}

void MoButton::setPointingHandCursor(bool on) {
    pointingHandCursor_ = on;
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void MoButton::setBackgroundColor(std::optional<QColor> color) {
    backgroundColor_ = color;
    update();
}

void MoButton::setFillColor(const QColor& fill) {
    setBackgroundColor(fill);
    // Worked out once from this fill; a later setBackgroundColor alone leaves the title colour as
    // it is.
    setTitleColor(ThemeColors::titleColorOn(fill));
}

QSize MoButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (backgroundColor_ && !text().isEmpty()) {
        QString shown = text();
        // In button text "&&" stands for a shown "&", so "R&&D" is measured as "R&D". A title 100
        // wide asks for at least 128, with 14 on each side.
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        hint.setWidth(std::max(hint.width(),
                               fontMetrics().horizontalAdvance(shown) + 2 * fillTitleInset));
    }
    return hint;
}

void MoButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (trackingAreas_ > 0)
        setIcon(hoverImage);
}

void MoButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (trackingAreas_ > 0)
        setIcon(normalImage);
}

void MoButton::paintEvent(QPaintEvent* event) {
    // A corner radius alone also leaves the platform's drawing: the button then shows just its
    // label, with no frame or fill.
    if (!backgroundColor_ && cornerRadius_ <= 0) {
        QPushButton::paintEvent(event);
    } else {
        QStylePainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.features |= QStyleOptionButton::Flat;
        if (backgroundColor_) {
            painter.setPen(Qt::NoPen);
            if (isEnabled()) {
                painter.setBrush(*backgroundColor_);
            } else {
                painter.setBrush(ThemeColors::disabledButtonFill(*backgroundColor_));
                // Changes the palette of this paint's option only, so the button's own title
                // colour returns once it is enabled.
                option.palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                                        ThemeColors::disabledButtonTitle());
            }
            painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        }
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
    }
    // FocusRing opens its own painter on the button, which is possible only because the one above
    // has gone out of scope. The ring's line runs 1 inside the edge, so a corner radius of 8 gives
    // 7; square corners get 3.
    if (hasFocus())
        FocusRing::paint(*this, std::max<qreal>(cornerRadius_ - FocusRing::width / 2.0, 3));
}
