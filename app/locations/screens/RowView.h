#pragma once

#include "app/locations/ZephBPC.h"
#include "app/ui/main/ListItem.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class MoButton;
class QFrame;
class QLabel;

// The cell of one location row: flag, name, latency, favourite button and disclosure arrow over
// a background box that lights up while the pointer is over the cell. A click on the favourite
// button adds or removes the favourite; a click elsewhere on the cell chooses the row.
class RowView : public QWidget {
    Q_OBJECT
public:
    // The list section the row stands in (a country can stand in a Recent or Favorite row).
    using RowType = ListItem::RowType;

    explicit RowView(QWidget* parent = nullptr);

    // Takes the item's row and row type; hides the arrow for City rows; hides the favourite
    // button of a dedicated IP, else gives a non-favourite's button the hover effect.
    void configure(const ListItem& item);
    // Redraws the texts and images of the row as it is now.
    void refresh();

    // Adds or removes the row's favourite through the bridge, by row type.
    void favoriteClicked();

    bool hideArrowButton() const { return hideArrowButton_; }
    void setHideArrowButton(bool hide);
    // Shows the measured latency beside the name.
    void setShowsLatency(bool shows);
    // Shows the favourite button at all (the settings picker has none).
    void setShowsFavorite(bool shows);
    // Fills the background box.
    void setHighlighted(bool highlighted);

    ZephBPC::ServerPtr server;
    RowType rowType = RowType::NotSet;
    QColor backgroundColor;
    QColor backgroundHoveredColor;
    // The bridge the favourite button goes through.
    std::shared_ptr<ZephBPC> zephBPC;
    // A click on the cell, and on its arrow.
    std::function<void()> onChosen;
    std::function<void()> onArrowClicked;

    MoButton* favoriteButton() const { return favoriteButton_; }
    MoButton* arrowButton() const { return arrowButton_; }
    QFrame* backgroundBox() const { return backgroundBox_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* pingLabel() const { return pingLabel_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();

    QFrame* backgroundBox_;
    QLabel* flagLabel_;
    QLabel* nameLabel_;
    QLabel* pingLabel_;
    MoButton* favoriteButton_;
    MoButton* arrowButton_;
    bool hideArrowButton_ = false;
    bool showsLatency_ = false;
    bool showsFavorite_ = true;
    bool highlighted_ = false;
};
