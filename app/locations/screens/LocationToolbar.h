#pragma once

#include <QWidget>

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

    // Pops the menu up with its first item at (5, height - 3) of the sender; it deletes itself
    // when it closes.
    static void popUp(QMenu* menu, QWidget& sender);

private:
    QLineEdit* searchField_;
    MoButton* sortButton_;
    MoButton* filterButton_ = nullptr;
};
