#pragma once

#include "app/core/AppMainTab.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <array>

class QBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class TabButton;
class TabsModel;

// The main window's tab bar: the product's mark and name with the application menu's button
// above seven tab buttons, one per tab in tab order, the chosen one highlighted, and the
// unseen-message badge on the notifications tab. Clicks go to the model, which tells its delegate.
// Each button's "tag" property is its tab's raw value.
class TabsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 210;
    // Compact: the images alone (for a window too narrow for the titles).
    static constexpr int compactBarWidth = 60;

    // `model` must outlive the view.
    explicit TabsViewController(TabsModel& model, QWidget* parent = nullptr);

    TabButton* tabButton(AppMainTab tab) const { return buttons_[tabIndex(tab)]; }
    TabsModel& model() const { return model_; }

    // The menu the menu button opens; the button shows only with one.
    void setApplicationMenu(QMenu* menu);
    QToolButton* menuButton() const { return menuButton_; }

    // The tab images alone, their titles as tool tips, the menu button over them; or the whole
    // bar.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void showSelected(AppMainTab tab);

    TabsModel& model_;
    QToolButton* menuButton_;
    QLabel* mark_;
    QLabel* name_;
    QBoxLayout* header_;
    bool compact_ = false;
    std::array<TabButton*, appMainTabCount> buttons_{};
    TabButton* currentlySelectedTab_ = nullptr;
    platform::Observation selection_;
    platform::Observation badge_;
};
