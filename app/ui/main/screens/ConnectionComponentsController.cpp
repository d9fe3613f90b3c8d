#include "app/ui/main/screens/ConnectionComponentsController.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/ui/main/screens/ConnectButtonController.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/FeedbackContainerController.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/PresentationAnimators.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int detailPanelHeight = 150;
} // namespace

ConnectionComponentsController::ConnectionComponentsController(
    std::shared_ptr<ZephDashboardControl> zeph, std::shared_ptr<ZephBPC> bpc, QWidget* parent)
    : QWidget(parent), zeph_(std::move(zeph)), bar_(new NotificationBarController(this)),
      pages_(new QStackedWidget(this)), connectButton_(new ConnectButtonController(zeph_)),
      locationCard_(new ConnectionLocationController(zeph_, std::move(bpc))),
      model_(std::make_unique<ConnectionComponentsModel>(zeph_, makeEventTracker())),
      stateModel_(std::make_unique<ConnectionStateModel>()) {
    setObjectName(QStringLiteral("connectionComponents"));
    auto* connectionView = new QWidget;
    connectionView->setObjectName(QStringLiteral("connectionView"));
    auto* view = new QVBoxLayout(connectionView);
    view->setContentsMargins(60, 30, 60, detailPanelHeight + 16);
    view->addStretch(1);
    view->addWidget(connectButton_, 0, Qt::AlignHCenter);
    feedback_ = new FeedbackContainerController(zeph_, connectionView, connectionView);
    view->addSpacing(22);
    view->addWidget(locationCard_);
    view->addStretch(1);
    auto* troubleshoot = new QLabel(QString::fromStdString(
        Localization::localizedString("troubleshoot.page.placeholder")));
    troubleshoot->setAlignment(Qt::AlignCenter);
    pages_->addWidget(connectionView);
    pages_->addWidget(troubleshoot);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(pages_, 1);

    model_->presentConnectionDetail = [this] { presentConnectionDetail(); };
    model_->dismissPresented = [this] { dismissPresented(); };
    model_->showProtocolSettings = [] {
        if (auto* window = PreferencesWindowController::showPreferences())
            window->tabs()->selectTab(PreferencesViewController::Protocol);
    };
    pageObservation_ = stateModel_->selectedPage.observe(
        [this](int page) { pages_->setCurrentIndex(page); }, true);
    QtAppearanceProvider::onChange(this, [this] { update(); });
    // The tunnel may be up already when the page is made.
    if (zeph_ && zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
        presentConnectionDetail();
}

ConnectionComponentsController::~ConnectionComponentsController() = default;

ConnectionDetailController* ConnectionComponentsController::connectionDetailController() const {
    return detail_;
}

void ConnectionComponentsController::setTroubleshootPage(
    QWidget* page, std::function<void(const std::optional<EventTracker::Properties>&,
                                      std::shared_ptr<const AppError>)> configure) {
    QWidget* old = pages_->widget(1);
    pages_->insertWidget(1, page);
    pages_->removeWidget(old);
    delete old;
    stateModel_->configureTroubleshoot = std::move(configure);
}

void ConnectionComponentsController::presentConnectionDetail() {
    if (detail_)
        return;
    auto* panel = new ConnectionDetailController(zeph_);
    panel->resize(std::max(width() - 80, 520), detailPanelHeight);
    detail_ = panel;
    ConnectionDetailAnimator::present(*this, *panel);
    // Over the state pages (which take clicks everywhere), under the message bar.
    panel->raise();
    bar_->raise();
}

void ConnectionComponentsController::dismissPresented() {
    if (!detail_)
        return;
    ConnectionDetailController* panel = detail_;
    detail_ = nullptr;
    ConnectionDetailAnimator::dismiss(*panel);
}

void ConnectionComponentsController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    feedback_->move(width() - feedback_->width() - 24, 16);
    if (detail_) {
        const QSize size(std::max(width() - 80, 520), detail_->height());
        detail_->setGeometry((width() - size.width()) / 2, height() - size.height(),
                             size.width(), size.height());
    }
}

void ConnectionComponentsController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ThemeColors::color(themeColorName::Surface));
}
