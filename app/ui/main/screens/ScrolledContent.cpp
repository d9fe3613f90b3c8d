/*
 * Keeps the content on the holder's whole rectangle and the holder's minimum size at what
 * leastSize_ answers for the current width.
 */
#include "app/ui/main/screens/ScrolledContent.h"

#include <QEvent>
#include <QResizeEvent>

ScrolledContent::ScrolledContent(QWidget* content, LeastSize leastSize)
    : content_(content), leastSize_(std::move(leastSize)) {
    content->setParent(this);
    refit();
}

QSize ScrolledContent::smallestSize(const QWidget& content, int) {
    return content.minimumSizeHint().expandedTo(content.minimumSize());
}

void ScrolledContent::refit() {
    if (content_)
        setMinimumSize(leastSize_(*content_, width()));
}

bool ScrolledContent::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) // what the content needs may differ
        refit();
    return QWidget::event(event);
}

void ScrolledContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
    // Raising the minimum can itself change the height; a change of height alone does not ask
    // again.
    if (event->oldSize().width() != width())
        refit(); // wrapped text needs another height
}
