#include "app/locations/screens/LocationTable.h"

#include "app/locations/ZephBPCServer.h"

#include <QLabel>
#include <QVBoxLayout>

LocationTable::LocationTable(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("locationTable"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->setSpacing(0);
    placeholder_ = new QLabel(content);
    placeholder_->setObjectName(QStringLiteral("placeholderLabel"));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setContentsMargins(20, 40, 20, 40);
    placeholder_->hide();
    column_->addWidget(placeholder_);
    column_->addStretch(1);
    setWidget(content);
    viewport()->setBackgroundRole(QPalette::Window);
    makeItem = [](const ZephBPC::ServerPtr& server) {
        return ListItem{server, server && server->type == ZephBPC::ServerType::Country
                                    ? RowView::RowType::Country
                                    : RowView::RowType::City};
    };
}

RowView* LocationTable::rowView(int row) const {
    return row >= 0 && row < rowCount() ? cells_[static_cast<std::size_t>(row)] : nullptr;
}

RowView* LocationTable::cell(int row) {
    while (static_cast<int>(cells_.size()) <= row) {
        auto* view = new RowView(widget());
        const int index = static_cast<int>(cells_.size());
        view->onChosen = [this, index] {
            if (onRowChosen)
                onRowChosen(index);
        };
        view->onArrowClicked = [this, index] {
            if (onArrowClicked)
                onArrowClicked(index);
        };
        column_->insertWidget(index, view);
        cells_.push_back(view);
    }
    return cells_[static_cast<std::size_t>(row)];
}

void LocationTable::setRows(ZephBPC::Servers rows) {
    rows_ = std::move(rows);
    reloadContent();
}

int LocationTable::rowOf(const std::string& serverId) const {
    for (int row = 0; row < rowCount(); ++row)
        if (rows_[static_cast<std::size_t>(row)] &&
            rows_[static_cast<std::size_t>(row)]->id == serverId)
            return row;
    return -1;
}

void LocationTable::reloadRow(int row) {
    if (row < 0 || row >= rowCount())
        return;
    RowView* view = cell(row);
    view->zephBPC = zephBPC;
    view->setShowsFavorite(showsFavorites);
    view->setShowsLatency(showsLatency);
    view->configure(makeItem(rows_[static_cast<std::size_t>(row)]));
    view->show();
}

void LocationTable::reloadRowOf(const std::string& serverId) {
    const int row = rowOf(serverId);
    reloadRow(row < 0 ? 0 : row);
}

void LocationTable::reloadContent() {
    setUpdatesEnabled(false);
    for (int row = 0; row < rowCount(); ++row)
        reloadRow(row);
    for (std::size_t extra = rows_.size(); extra < cells_.size(); ++extra) {
        cells_[extra]->hide();
        cells_[extra]->setHighlighted(false);
    }
    placeholder_->setVisible(rows_.empty() && !placeholder_->text().isEmpty());
    setUpdatesEnabled(true);
}

void LocationTable::setPlaceholderText(const QString& text) {
    placeholder_->setText(text);
    placeholder_->setVisible(rows_.empty() && !text.isEmpty());
}
