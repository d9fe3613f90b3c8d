#pragma once

#include "app/locations/ZephBPC.h"
#include "app/locations/screens/RowView.h"
#include "app/ui/main/ListItem.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;

// A scrolling list of location rows, in the order given (the screen arranges them). Like a
// table of reused cells, it keeps RowViews only for the rows in view and reconfigures them as
// the list scrolls or changes, so a list of thousands of rows costs no more than a screenful.
// Row indexes are those of the rows given.
class LocationTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;

    explicit LocationTable(QWidget* parent = nullptr);

    void setRows(ZephBPC::Servers rows);
    const ZephBPC::Servers& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The cell showing a row; nullptr for a row out of view or out of range.
    RowView* rowView(int row) const;
    // The first row with that id; -1 when there is none.
    int rowOf(const std::string& serverId) const;
    void reloadRow(int row);
    // Reloads the first row with that id (row 0 when there is none).
    void reloadRowOf(const std::string& serverId);
    void reloadContent();
    // Scrolls the row into view.
    void scrollToRow(int row);
    // The text shown when there are no rows (none while it is empty).
    void setPlaceholderText(const QString& text);

    // The item of a row (by default a Country row for a country, a City row otherwise).
    std::function<ListItem(const ZephBPC::ServerPtr&)> makeItem;
    // A click on a row, or on its arrow; the row's index.
    std::function<void(int row)> onRowChosen;
    std::function<void(int row)> onArrowClicked;
    // What each cell is given.
    std::shared_ptr<ZephBPC> zephBPC;
    bool showsLatency = false;
    bool showsFavorites = true;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Places and configures the cells of the rows in view.
    void layoutCells();
    void configure(std::size_t cell, int row);

    ZephBPC::Servers rows_;
    std::vector<RowView*> cells_;
    std::vector<int> cellRows_; // the row each cell shows, -1 for none
    QLabel* placeholder_;
};
