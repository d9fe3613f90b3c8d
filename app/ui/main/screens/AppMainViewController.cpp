#include "app/ui/main/screens/AppMainViewController.h"

#include "app/core/screens/PageScrollArea.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/TabsViewController.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QShowEvent>

AppMainViewController::AppMainViewController(platform::Observable<std::int64_t>& unseenCount,
                                             AppMainModel::ZephFactory makeZeph, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<AppMainModel>(unseenCount, std::move(makeZeph))),
      tabsController_(new TabsViewController(model_->tabs(), this)),
      pageScroller_(new PageScrollArea(QStringLiteral("pageScrollArea"), this)),
      dashboardController_(new DashboardViewController) {
    setObjectName(QStringLiteral("appMainView"));
    // The page area scrolls on its own, so the window never scrolls the tab bar away.
    pageScroller_->setWidget(dashboardController_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabsController_);
    layout->addWidget(pageScroller_, 1);
    model_->showPage = [this](Tab tab) { dashboardController_->selectTab(tab); };
}

AppMainViewController::~AppMainViewController() {
    // The model goes first: its observers end before the views they update.
    model_.reset();
}

void AppMainViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window came back from the desktop, not shown by the application
    MainWindowController::setFirstWindowContentSize(mainContentSize);
    model_->viewDidAppear();
}

void AppMainViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < compactTabsBelowWidth;
    if (compact == tabsController_->isCompact())
        return;
    tabsController_->setCompact(compact);
    // The bar's new width and the page area's take effect with this size, not a turn later.
    layout()->activate();
}
