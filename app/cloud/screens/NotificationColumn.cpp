/*
 * Lays out a vertical list of widgets by hand, keeping three parallel vectors: the rows, their
 * heights and their tops. New rows go through adopt(), which measures them, and place(), which
 * derives the tops from the heights and sets the column's height. A new width measures all rows
 * again. A layout request from a single row is caught by the event filter, collected, and handled
 * later by remeasureChanged(), which moves only the rows from the first changed height down.
 */
#include "app/cloud/screens/NotificationColumn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <ranges>

NotificationColumn::NotificationColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notificationColumn"));
    setAutoFillBackground(false);
}

void NotificationColumn::setRows(std::vector<QWidget*> rows) {
    // Rows kept at the head of the list keep their place and height.
    std::size_t same = 0;
    while (same < rows.size() && same < rows_.size() && rows[same] == rows_[same])
        ++same;
    // The rows let go are still touched here, so their owner may delete them only after this call.
    for (std::size_t index = same; index < rows_.size(); ++index) {
        rows_[index]->removeEventFilter(this);
        indexes_.erase(rows_[index]);
    }
    rows_ = std::move(rows);
    // adopt() only ever raises this width, so it is counted afresh from the kept rows; otherwise a
    // wide row that has left would go on holding the column wide.
    leastWidth_ = 0;
    for (std::size_t index = 0; index < same; ++index)
        leastWidth_ = std::max(leastWidth_, rows_[index]->minimumSizeHint().width());
    adopt(same);
}

void NotificationColumn::append(const std::vector<QWidget*>& rows) {
    const std::size_t from = rows_.size();
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    adopt(from);
}

void NotificationColumn::adopt(std::size_t from) {
    heights_.resize(rows_.size());
    tops_.resize(rows_.size());
    for (std::size_t index = from; index < rows_.size(); ++index) {
        QWidget* row = rows_[index];
        if (row->parentWidget() != this)
            row->setParent(this);
        row->installEventFilter(this);
        indexes_[row] = index;
        heights_[index] = measured(row);
        leastWidth_ = std::max(leastWidth_, row->minimumSizeHint().width());
    }
    place(from);
    // Shown only after being placed, so that no row appears at a stale position.
    for (std::size_t index = from; index < rows_.size(); ++index)
        rows_[index]->show();
    updateGeometry();
}

// Both ends are binary searches, which rely on the tops rising from row to row. With heights 40,
// 60 and 30 the tops are 0, 48 and 116; the band from 40 to 116 gives {1, 2}, as row 0 ends at 40
// and row 2 starts at 116.
std::pair<std::size_t, std::size_t> NotificationColumn::rowsWithin(int top, int bottom) const {
    const auto above = [&](std::size_t index) { return tops_[index] + heights_[index] <= top; };
    const auto indexes = std::views::iota(std::size_t{0}, rows_.size());
    const auto first = std::size_t(
        std::ranges::distance(indexes.begin(), std::ranges::partition_point(indexes, above)));
    const auto last = std::lower_bound(tops_.begin() + std::ptrdiff_t(first), tops_.end(), bottom);
    return {first, std::size_t(last - tops_.begin())};
}

QSize NotificationColumn::sizeHint() const {
    return {leastWidth_ + trailingMargin, minimumHeight()};
}

QSize NotificationColumn::minimumSizeHint() const {
    return {leastWidth_ + trailingMargin, 0};
}

int NotificationColumn::rowWidth() const {
    return std::max(0, width() - trailingMargin);
}

int NotificationColumn::measured(QWidget* row) const {
    const int height =
        row->hasHeightForWidth() ? row->heightForWidth(rowWidth()) : row->sizeHint().height();
    return std::max(height, row->minimumSizeHint().height());
}

// Relies on the top and height of the row before `from` being current. No spacing follows the last
// row: heights 40, 60 and 30 make a column 146 high.
void NotificationColumn::place(std::size_t from) {
    int top = from == 0 ? 0 : tops_[from - 1] + heights_[from - 1] + spacing;
    for (std::size_t index = from; index < rows_.size(); ++index) {
        tops_[index] = top;
        rows_[index]->setGeometry(0, top, rowWidth(), heights_[index]);
        top += heights_[index] + spacing;
    }
    setMinimumHeight(rows_.empty() ? 0 : tops_.back() + heights_.back());
}

void NotificationColumn::remeasure() {
    measuredWidth_ = width();
    // Each row is measured here, so pending requests are moot; the event already posted will find
    // the list empty.
    changed_.clear();
    for (std::size_t index = 0; index < rows_.size(); ++index)
        heights_[index] = measured(rows_[index]);
    place(0);
}

void NotificationColumn::remeasureChanged() {
    // One past the last row stands for "no height changed".
    std::size_t from = rows_.size();
    // The list is emptied first, so that requests raised while rows are placed count as new ones
    // and post their own event.
    for (const QWidget* row : std::exchange(changed_, {})) {
        // Only rows placed now: one left out may be gone.
        const auto at = indexes_.find(row);
        if (at == indexes_.end())
            continue;
        const std::size_t index = at->second;
        const int height = measured(rows_[index]);
        if (height != heights_[index]) {
            heights_[index] = height;
            from = std::min(from, index);
        }
    }
    if (from < rows_.size())
        place(from);
}

void NotificationColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // place() changes the column's height and so may cause another resize; comparing widths keeps
    // that from measuring all rows again.
    if (width() != measuredWidth_)
        remeasure();
}

bool NotificationColumn::eventFilter(QObject* watched, QEvent* event) {
    // A row whose layout changed (its texts, fonts or style) is measured again, once the events
    // of the moment have run.
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
        // Only the first request of a burst posts an event, so many changed rows are handled in
        // one pass.
        if (changed_.empty())
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        auto* row = static_cast<QWidget*>(watched);
        if (std::find(changed_.begin(), changed_.end(), row) == changed_.end())
            changed_.push_back(row);
    }
    return QWidget::eventFilter(watched, event);
}

bool NotificationColumn::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        remeasureChanged();
    return QWidget::event(event);
}
