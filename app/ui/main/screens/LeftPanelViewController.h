#pragma once

#include "app/ui/main/LeftPanelViewModel.h"

#include <QWidget>

#include <memory>

class QListView;
class QAbstractListModel;

// The dashboard's side panel: a one-column list of its model's rows (section headers,
// placeholders and locations). Clicking a location deselects it and connects; clicking a header
// or a placeholder only selects it. The keyboard reaches the list with Tab, moves between rows
// with the arrows and chooses one with Return or Space. The rows are rebuilt whenever the panel is
// shown.
class LeftPanelViewController : public QWidget {
    Q_OBJECT
public:
    // Builds the model over fresh stores with `zeph` for its connects.
    explicit LeftPanelViewController(std::shared_ptr<ZephControl> zeph, QWidget* parent = nullptr);
    ~LeftPanelViewController() override;

    LeftPanelViewModel& model() { return *model_; }
    QListView* tableView() const { return tableView_; }

signals:
    // A location was chosen and its connect started.
    void locationChosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectionDidChange();

    std::unique_ptr<LeftPanelViewModel> model_;
    QListView* tableView_;
    QAbstractListModel* rows_;
    platform::Observation contentObservation_;
    platform::Observation pingObservation_;
};
