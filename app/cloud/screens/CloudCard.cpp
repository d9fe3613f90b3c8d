/*
 * Paints a rounded card, and repaints it when the appearance changes or the pointer enters or
 * leaves. The hover state is tracked even while highlighting is off, so switching that on takes
 * effect at the next paint.
 */
#include "app/cloud/screens/CloudCard.h"

#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QPainter>

CloudCard::CloudCard(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_Hover);
    QtAppearanceProvider::onChange(this, [this] { update(); });
}

void CloudCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    hovered_ = true;
    if (highlightsOnHover)
        update();
}

void CloudCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovered_ = false;
    if (highlightsOnHover)
        update();
}

// QFrame's own painting is not called, so a frame style set on the card does not show.
void CloudCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColors::color(highlightsOnHover && hovered_ ? themeColorName::CardTint
                                                                      : themeColorName::Card));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
