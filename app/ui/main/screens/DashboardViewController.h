#pragma once

#include "app/core/AppMainTab.h"

#include <QPointer>
#include <QWidget>

#include <array>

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
    QWidget* page(AppMainTab tab) const;
    // Whether a cross-fade is running.
    bool isTransitioning() const { return overlay_ != nullptr; }

signals:
    // A selected page is shown and its transition has finished.
    void pageShown(AppMainTab tab);

private:
    void finishTransition();

    QStackedLayout* stack_;
    std::array<QWidget*, appMainTabCount> pages_{};
    int selectedIndex_ = 0;
    int pendingIndex_ = 0;
    QPointer<QWidget> overlay_;
    QPointer<QObject> animation_;
};
