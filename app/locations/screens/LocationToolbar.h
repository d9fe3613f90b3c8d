#pragma once

#include "app/locations/SortDescriptor.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class MoButton;
class QLineEdit;
class QMenu;

// The row above a location list: the search field (with its clear button) and the sort and
// filter buttons, which pop their menus up under themselves.
class LocationToolbar : public QWidget {
    Q_OBJECT
public:
    explicit LocationToolbar(bool withFilter, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return searchField_; }
    MoButton* sortButton() const { return sortButton_; }
    MoButton* filterButton() const { return filterButton_; }
    // Clears the search field as its clear button does (the text-changed handling runs).
    void clearSearch();

    // One entry of a sort menu: its title's string key, its tag (the entry's data) and the order
    // it chooses.
    struct SortChoice {
        const char* titleKey;
        std::int64_t tag;
        SortDescriptors order;
    };
    // The sort menu ("sortMenu"): one entry per choice, in order, the one of the current order
    // checked.
    static QMenu* sortMenu(QWidget* parent, const std::vector<SortChoice>& choices,
                           const SortDescriptors& current);

    // Pops the menu up with its first item at (5, height - 3) of the sender; it deletes itself
    // when it closes.
    static void popUp(QMenu* menu, QWidget& sender);

private:
    QLineEdit* searchField_;
    MoButton* sortButton_;
    MoButton* filterButton_ = nullptr;
};
