/*
 * Sets up a see-through, frameless scroll area and derives its least width from the page inside
 * it.
 */
#include "app/core/screens/PageScrollArea.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

PageScrollArea::PageScrollArea(const QString& objectName, QWidget* parent) : QScrollArea(parent) {
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

QSize PageScrollArea::minimumSizeHint() const {
    QSize least = QScrollArea::minimumSizeHint();
    const QWidget* page = widget();
    // Where sideways scrolling is possible a narrow area can still reach the whole page, so the
    // base hint is enough.
    if (!page || horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return least;
    // An explicit minimum width is not part of the page's hint, so the larger counts. A page of
    // 300 with a bar of 16 and no margins gives 316.
    int width = std::max(page->minimumSizeHint().width(), page->minimumWidth());
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const QMargins margins = contentsMargins() + viewportMargins();
    least.setWidth(std::max(least.width(), width + margins.left() + margins.right()));
    return least;
}
