/*
 * Shows a long list through a small pool of RowViews placed by hand on the viewport. cells_ and
 * cellRows_ run in parallel: the second holds the row each cell shows, or -1. New rows and resizes
 * go through reloadContent, which reconfigures every cell in view, while scrolling goes straight
 * to layoutCells, which reconfigures only cells that change rows. The pool grows with the viewport
 * and never shrinks, so a cell's index stays valid for its click handlers.
 */
#include "app/locations/screens/LocationTable.h"

#include "app/core/LocationServer.h"
#include "app/core/screens/PlainText.h"
#include "app/locations/ZephBPC.h"

#include <QLabel>
#include <QScrollBar>

LocationTable::LocationTable(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("locationTable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    placeholder_ = PlainText::label(viewport());
    placeholder_->setObjectName(QStringLiteral("placeholderLabel"));
    placeholder_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeholder_->setWordWrap(true);
    placeholder_->setContentsMargins(20, 40, 20, 0);
    placeholder_->hide();
    // A null server becomes a City row. A replacement must be callable, since configure calls it
    // without a check.
    makeItem = [](const ZephBPC::ServerPtr& server) {
        return ListItem{server, server && server->type == ZephBPC::ServerType::Country
                                    ? RowView::RowType::Country
                                    : RowView::RowType::City};
    };
}

void LocationTable::setRows(ZephBPC::Servers rows) {
    rows_ = std::move(rows);
    reloadContent();
}

RowView* LocationTable::rowView(int row) const {
    // The range check also keeps a search for -1 from matching an unused cell.
    if (row < 0 || row >= rowCount())
        return nullptr;
    for (std::size_t cell = 0; cell < cells_.size(); ++cell)
        if (cellRows_[cell] == row)
            return cells_[cell];
    return nullptr;
}

int LocationTable::rowOf(const std::string& serverId) const {
    for (int row = 0; row < rowCount(); ++row)
        if (const auto& server = rows_[static_cast<std::size_t>(row)];
            server && server->id == serverId)
            return row;
    return -1;
}

void LocationTable::reloadRow(int row) {
    for (std::size_t cell = 0; cell < cells_.size(); ++cell)
        if (cellRows_[cell] == row && row >= 0 && row < rowCount())
            configure(cell, row);
}

void LocationTable::reloadRowOf(const std::string& serverId) {
    const int row = rowOf(serverId);
    reloadRow(row < 0 ? 0 : row);
}

void LocationTable::reloadContent() {
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range is set before the cells are laid out, because a shorter list can pull the scroll
    // value back. 20 rows in a 400 pixel viewport give 20 * 48 - 400 = 560.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() * rowHeight - viewport()->height()));
    // Forgetting the rows makes layoutCells treat every cell as free and configure it again;
    // otherwise a cell whose index is still in view would keep its old content.
    std::fill(cellRows_.begin(), cellRows_.end(), -1);
    layoutCells();
    placeholder_->setGeometry(viewport()->rect());
    placeholder_->setVisible(rows_.empty() && !placeholder_->text().isEmpty());
}

void LocationTable::scrollToRow(int row) {
    // Puts the row at the top edge, as far as the scroll bar's range allows: with a maximum of
    // 560, row 10 scrolls to 480 but row 15 (720) stops at 560.
    verticalScrollBar()->setValue(row * rowHeight);
}

void LocationTable::setPlaceholderText(const QString& text) {
    placeholder_->setText(text);
    placeholder_->setVisible(rows_.empty() && !text.isEmpty());
}

void LocationTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    reloadContent();
}

// The deltas are not needed, as layoutCells works out positions from the scroll bar's value.
void LocationTable::scrollContentsBy(int, int) {
    layoutCells();
}

void LocationTable::layoutCells() {
    const int offset = verticalScrollBar()->value();
    const int first = offset / rowHeight;
    // One extra row for the division's remainder and one for a row cut at the top: 100 pixels at
    // offset 47 touch rows 0 to 3, and 100 / 48 + 2 = 4.
    const int visible = viewport()->height() / rowHeight + 2;
    while (static_cast<int>(cells_.size()) < visible) {
        auto* view = new RowView(viewport());
        const std::size_t cell = cells_.size();
        // Captures the cell's index, not a row, because the cell is reused; the row is looked up
        // at the time of the click.
        view->onChosen = [this, cell] {
            if (onRowChosen && cellRows_[cell] >= 0)
                onRowChosen(cellRows_[cell]);
        };
        view->onArrowClicked = [this, cell] {
            if (onArrowClicked && cellRows_[cell] >= 0)
                onArrowClicked(cellRows_[cell]);
        };
        cells_.push_back(view);
        cellRows_.push_back(-1);
    }
    // Cells keep the rows they show where they can; the others take the rows come into view.
    std::vector<bool> placed(static_cast<std::size_t>(visible), false);
    // With 480 pixels and offset 100, rows 2 to 13 have slots. Scrolling to 150 moves the window
    // to rows 3 to 14, so the cell of row 2 becomes free and is configured for row 14.
    std::vector<std::size_t> free;
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
        const int slot = cellRows_[cell] - first;
        if (cellRows_[cell] >= 0 && slot >= 0 && slot < visible && cellRows_[cell] < rowCount() &&
            !placed[static_cast<std::size_t>(slot)])
            placed[static_cast<std::size_t>(slot)] = true;
        else
            free.push_back(cell);
    }
    for (int slot = 0; slot < visible; ++slot) {
        const int row = first + slot;
        if (placed[static_cast<std::size_t>(slot)] || row >= rowCount() || free.empty())
            continue;
        const std::size_t cell = free.back();
        free.pop_back();
        configure(cell, row);
    }
    for (std::size_t cell : free) {
        cellRows_[cell] = -1;
        cells_[cell]->hide();
        // Clears the hover fill too, so the cell does not come back lit when it is next used.
        cells_[cell]->setHighlighted(false);
    }
    for (std::size_t cell = 0; cell < cells_.size(); ++cell)
        if (cellRows_[cell] >= 0)
            cells_[cell]->setGeometry(0, cellRows_[cell] * rowHeight - offset, viewport()->width(),
                                      rowHeight);
}

void LocationTable::configure(std::size_t cell, int row) {
    RowView* view = cells_[cell];
    cellRows_[cell] = row;
    // These go in before the view's configure, which draws with them. Changing the table's own
    // fields therefore shows only once the rows are reloaded.
    view->zephBPC = zephBPC;
    view->setShowsFavorite(showsFavorites);
    view->setShowsLatency(showsLatency);
    view->configure(makeItem(rows_[static_cast<std::size_t>(row)]));
    view->show();
}
