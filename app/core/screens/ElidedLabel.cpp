/*
 * Works out the cut text from text(), the font and the present width each time it is needed and
 * stores nothing, so painting, isElided() and the tooltip agree after a resize or a font change.
 * Text that fits is left to QLabel's painting; only cut text is drawn here.
 */
#include "app/core/screens/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

QRect ElidedLabel::textRect() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidedLabel::shownText() const {
    // Wrapped text is returned whole, so such a label never counts as elided.
    if (wordWrap())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize least = QLabel::minimumSizeHint();
    if (wordWrap() || text().isEmpty())
        return least;
    // A label 100 wide with a margin of 2 and no frame has 96 for text, so `frame` is 4; with an
    // ellipsis 10 wide the smallest width is 14, or QLabel's own hint where that is less.
    const int frame = width() - textRect().width(); // the frame and margins on both sides
    least.setWidth(
        std::min(least.width(), frame + fontMetrics().horizontalAdvance(QStringLiteral("…"))));
    return least;
}

bool ElidedLabel::event(QEvent* event) {
    // A tooltip set on the label itself takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole name, only where it is cut.
        if (isElided())
            showWholeName(*static_cast<QHelpEvent*>(event), *this, textRect(), rect(), text());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::showWholeName(const QHelpEvent& event, QWidget& widget, const QRect& box,
                                const QRect& over, const QString& name) {
    // Qt places a tooltip a little right of and below the point it is given.
    QToolTip::showText(widget.mapToGlobal(QPoint(box.left(), event.pos().y())), name, &widget,
                       over);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // QLabel's painting is skipped on this path, so its frame has to be drawn here.
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
