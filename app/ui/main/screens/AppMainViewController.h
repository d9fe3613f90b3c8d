#pragma once

#include "app/ui/main/AppMainModel.h"

#include <QWidget>

#include <memory>

class DashboardViewController;
class QScrollArea;
class TabsViewController;

// The main window's root view: the tab bar on the leading side and the page area beside it.
// A page that does not fit scrolls under the tab bar, which stays in view. Each time it appears
// it gives the first window the main content size (900 × 570) and tells its model, which keeps
// the status item. Later screens go into the page area's slots:
// `dashboardController()->setPage(AppMainTab::Locations, page)`.
class AppMainViewController : public QWidget {
    Q_OBJECT
public:
    using Tab = AppMainTab;

    // `unseenCount` (the notification store's live number) must outlive the view.
    AppMainViewController(platform::Observable<std::int64_t>& unseenCount,
                          AppMainModel::ZephFactory makeZeph, QWidget* parent = nullptr);
    ~AppMainViewController() override;

    AppMainModel& model() const { return *model_; }
    TabsViewController* tabsController() const { return tabsController_; }
    DashboardViewController* dashboardController() const { return dashboardController_; }
    // Scrolls the page area.
    QScrollArea* pageScrollArea() const { return pageScroller_; }

    // Narrower than this, the tab bar is compact.
    static constexpr int compactTabsBelowWidth = 860;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<AppMainModel> model_;
    TabsViewController* tabsController_;
    QScrollArea* pageScroller_;
    DashboardViewController* dashboardController_;
};
