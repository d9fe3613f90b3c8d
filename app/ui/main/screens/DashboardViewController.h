#pragma once

#include "app/core/AppMainTab.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QStackedLayout;

// The main window's page area: one page slot per tab, in tab order, the dashboard's shown
// first. Selecting a tab cross-fades from the page shown to the tab's page; the selected index
// changes when the fade has finished. Until a page is put in its slot, the slot shows an empty
// page with the tab's name.
class DashboardViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int crossfadeMilliseconds = 220;

    explicit DashboardViewController(QWidget* parent = nullptr);

    // Shows the tab's page.
    void selectTab(AppMainTab tab);
    // The index of the page shown (the tab's raw value), set when its transition has finished.
    int selectedTabViewItemIndex() const { return selectedIndex_; }

    // Puts `page` in the tab's slot, in place of what was there (which is deleted); the area
    // takes the page over. The page shown stays the selected tab's.
    void setPage(AppMainTab tab, QWidget* page);
    // Makes the tab's page with `make` when the tab is first selected or its page asked for.
    void setPage(AppMainTab tab, std::function<QWidget*()> make);
    QWidget* page(AppMainTab tab);
    // Whether a cross-fade is running.
    bool isTransitioning() const { return overlay_ != nullptr; }

signals:
    // A selected page is shown and its transition has finished.
    void pageShown(AppMainTab tab);

private:
    void finishTransition();
    void makePendingPage(int index);

    QStackedLayout* stack_;
    std::array<QWidget*, appMainTabCount> pages_{};
    std::array<std::function<QWidget*()>, appMainTabCount> pageMakers_{};
    int selectedIndex_ = 0;
    int pendingIndex_ = 0;
    QPointer<QWidget> overlay_;
    QPointer<QObject> animation_;
};
