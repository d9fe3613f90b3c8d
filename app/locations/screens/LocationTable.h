#pragma once

#include "app/locations/ZephBPC.h"
#include "app/locations/screens/ListItem.h"

#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

// A scrolling column of location rows, in the order given (the screen arranges them). Row cells
// are kept and reused, so a new list of rows (a search keystroke) only reconfigures them.
// Row indexes are those of the rows on show.
class LocationTable : public QScrollArea {
    Q_OBJECT
public:
    explicit LocationTable(QWidget* parent = nullptr);

    void setRows(ZephBPC::Servers rows);
    const ZephBPC::Servers& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The cell of a row on show; nullptr out of range.
    RowView* rowView(int row) const;
    // The first row with that id; -1 when there is none.
    int rowOf(const std::string& serverId) const;
    void reloadRow(int row);
    // Reloads the first row with that id (row 0 when there is none).
    void reloadRowOf(const std::string& serverId);
    void reloadContent();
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

private:
    RowView* cell(int row);

    ZephBPC::Servers rows_;
    std::vector<RowView*> cells_;
    QVBoxLayout* column_;
    QLabel* placeholder_;
};
