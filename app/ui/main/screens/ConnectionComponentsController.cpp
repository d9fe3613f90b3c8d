#include "app/ui/main/screens/ConnectionComponentsController.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/Zeph.h"
#include "app/core/Localization.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/screens/ConnectButtonController.h"
#include "app/ui/main/screens/ConnectionBottomController.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/DashboardWavesViewController.h"
#include "app/ui/main/screens/FeedbackContainerController.h"
#include "app/ui/main/screens/LayoutMarks.h"
#include "app/ui/main/screens/LeftPanelViewController.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/PresentationAnimators.h"
#include "app/ui/main/screens/ReferAFriendMessageController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int detailPanelHeight = 150;
constexpr int leftPanelWidth = 260;
constexpr int bannerRoom = 52; // the invite line (one or two lines) and its 16-point bottom margin

// The detail panel's width in a content area `contentWidth` wide: 40 points in from each side,
// at least 520, and never wider than the area (a narrower panel would be cut off at both ends).
int detailPanelWidth(int contentWidth) {
    return std::min(contentWidth, std::max(contentWidth - 80, 520));
}

// The strip's cards grow in and shrink out with the dashboard's bottom animations.
ConnectionBottomController::CardAnimator bottomCardAnimator() {
    return {[](QWidget* strip, QWidget* card, std::function<void()> done) {
                BottomAnimator::present(*strip, *card);
                done();
            },
            [](QWidget* strip, QWidget* card, std::function<void()> done) {
                BottomAnimator::dismiss(*strip, *card, std::move(done));
            }};
}
} // namespace

ConnectionComponentsController::ConnectionComponentsController(
    std::shared_ptr<ZephDashboardControl> zeph, std::shared_ptr<ZephBPC> bpc, QWidget* parent)
    : QWidget(parent), zeph_(std::move(zeph)), content_(new QWidget(this)),
      bar_(new NotificationBarController(content_)), pages_(new QStackedWidget(content_)),
      connectButton_(new ConnectButtonController(zeph_)),
      locationCard_(new ConnectionLocationController(zeph_, std::move(bpc))),
      leftPanel_(new LeftPanelViewController(makeZeph())),
      bottomStrip_(new ConnectionBottomController([] { return makeZeph(); })),
      waves_(new DashboardWavesViewController(content_)),
      referBanner_(new ReferAFriendMessageController(content_)),
      model_(std::make_unique<ConnectionComponentsModel>(zeph_, makeEventTracker())),
      stateModel_(std::make_unique<ConnectionStateModel>()) {
    setObjectName(QStringLiteral("connectionComponents"));
    auto* connectionView = new QWidget;
    connectionView->setObjectName(QStringLiteral("connectionView"));
    auto* view = new QVBoxLayout(connectionView);
    view->setContentsMargins(60, 30, 60, 0);
    view->addStretch(1);
    view->addWidget(connectButton_, 0, Qt::AlignHCenter);
    feedback_ = new FeedbackContainerController(zeph_, connectionView, connectionView);
    bottomStrip_->setCardAnimator(bottomCardAnimator());
    view->addWidget(bottomStrip_);
    view->addWidget(locationCard_);
    view->addStretch(1);
    // The detail panel's place, the invite line's while disconnected: the line's room always, the
    // rest given up to a message bar over the page rather than push the page out of the window.
    view->addSpacing(bannerRoom);
    view->addSpacerItem(new QSpacerItem(0, detailPanelHeight + 16 - bannerRoom,
                                        QSizePolicy::Minimum, QSizePolicy::Preferred));
    auto* troubleshoot = PlainText::label(
        QString::fromStdString(Localization::localizedString("troubleshoot.page.placeholder")));
    troubleshoot->setAlignment(Qt::AlignCenter);
    pages_->addWidget(connectionView);
    pages_->addWidget(troubleshoot);

    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(bar_);
    content->addWidget(pages_, 1);
    content_->installEventFilter(this);
    pages_->installEventFilter(this);         // moves when the message bar shows or hides
    connectButton_->installEventFilter(this); // the waves ring its circle
    // Behind the pages, which paint no background of their own.
    waves_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waves_->lower();
    // Layers over the pages: the waves, the invite line in the pages' bottom margin.
    markOverlapsSiblings(waves_);
    markOverlapsSiblings(referBanner_);
    leftPanel_->setFixedWidth(leftPanelWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page's smallest size is its own (minimumSizeHint), not the layout's with the side panel.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(leftPanel_);
    layout->addWidget(content_, 1);

    model_->presentConnectionDetail = [this] { presentConnectionDetail(); };
    model_->dismissPresented = [this] { dismissPresented(); };
    model_->showProtocolSettings = [] {
        if (auto* window = PreferencesWindowController::showPreferences())
            window->tabs()->selectTab(PreferencesViewController::Protocol);
    };
    pageObservation_ = stateModel_->selectedPage.observe(
        [this](int page) {
            pages_->setCurrentIndex(page);
            updateBanner();
        },
        true);
    // The circle's animation paints this page's colour under its frames, so that a frame
    // repaints only the circle; while the waves show behind it, it lets them through.
    connect(waves_, &DashboardWavesViewController::shownChanged, this,
            [this] { updateCircleBackdrop(); });
    updateCircleBackdrop();
    QtAppearanceProvider::onChange(this, [this] {
        updateCircleBackdrop();
        update();
    });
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
                                      std::shared_ptr<const AppError>)>
                       configure) {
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
    markOverlapsSiblings(panel); // slides up over the dashboard
    panel->resize(detailPanelWidth(content_->width()), detailPanelHeight);
    detail_ = panel;
    ConnectionDetailAnimator::present(*content_, *panel);
    // Over the state pages (which take clicks everywhere), under the message bar.
    panel->raise();
    bar_->raise();
    // The banner's place is the panel's: it stays away until the panel has gone.
    panelHoldsBannerPlace_ = true;
    updateBanner();
}

void ConnectionComponentsController::updateBanner() {
    // The banner belongs to the connection view, not to the troubleshooting page.
    referBanner_->setVisible(pages_->currentIndex() == 0 && !panelHoldsBannerPlace_);
}

void ConnectionComponentsController::dismissPresented() {
    if (!detail_)
        return;
    ConnectionDetailController* panel = detail_;
    detail_ = nullptr;
    ConnectionDetailAnimator::dismiss(*panel, [this, alive = QPointer<QWidget>(this)] {
        if (alive && !detail_) {
            panelHoldsBannerPlace_ = false;
            updateBanner();
        }
    });
}

bool ConnectionComponentsController::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == content_ || watched == pages_ || watched == connectButton_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        layoutOverlays();
    return QWidget::eventFilter(watched, event);
}

void ConnectionComponentsController::layoutOverlays() {
    const int width = content_->width();
    feedback_->move(width - feedback_->width() - 24, 16);
    const QRect area = pages_->geometry();
    // The waves ring the connect button's circle, inside it: the status line under the circle and
    // the strip under that stay clear of them.
    QWidget* circle = connectButton_->circle();
    waves_->setGeometry(QRect(circle->mapTo(content_, QPoint()), circle->size()));
    waves_->lower();
    // One line where it fits, as wide as the location card at most.
    const int bannerWidth = std::min(area.width() - 32, 480);
    const int bannerHeight = referBanner_->hasHeightForWidth()
                                 ? referBanner_->heightForWidth(bannerWidth)
                                 : referBanner_->sizeHint().height();
    const QSize banner(bannerWidth, bannerHeight);
    referBanner_->setGeometry(area.x() + (area.width() - banner.width()) / 2,
                              area.bottom() - banner.height() - 16, banner.width(),
                              banner.height());
    referBanner_->raise();
    if (detail_) {
        const QSize size(detailPanelWidth(width), detail_->height());
        detail_->setGeometry((width - size.width()) / 2, content_->height() - size.height(),
                             size.width(), size.height());
    }
}

QSize ConnectionComponentsController::minimumSizeHint() const {
    return content_->minimumSizeHint();
}

void ConnectionComponentsController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    leftPanel_->setVisible(width() >= sidePanelFromWidth);
}

void ConnectionComponentsController::updateCircleBackdrop() {
    connectButton_->animationView()->setBackdrop(
        waves_->isShown() ? QColor() : ThemeColors::color(themeColorName::Surface));
}

void ConnectionComponentsController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ThemeColors::color(themeColorName::Surface));
}
