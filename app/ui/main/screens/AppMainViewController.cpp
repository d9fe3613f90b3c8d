#include "app/ui/main/screens/AppMainViewController.h"

#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/TabsViewController.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QShowEvent>

AppMainViewController::AppMainViewController(platform::Observable<std::int64_t>& unseenCount,
                                             AppMainModel::ZephFactory makeZeph,
                                             QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<AppMainModel>(unseenCount, std::move(makeZeph))),
      tabsController_(new TabsViewController(model_->tabs(), this)),
      dashboardController_(new DashboardViewController(this)) {
    setObjectName(QStringLiteral("appMainView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabsController_);
    layout->addWidget(dashboardController_, 1);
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
    tabsController_->setCompact(width() < compactTabsBelowWidth);
}
