#include "app/ui/main/screens/ConnectionComponentsController.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/Zeph.h"
#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PageScrollArea.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/screens/ConnectButtonController.h"
#include "app/ui/main/screens/ConnectionBottomController.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/DashboardWavesViewController.h"
#include "app/ui/main/screens/FeedbackContainerController.h"
#include "app/ui/main/screens/LeftPanelViewController.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/PresentationAnimators.h"
#include "app/ui/main/screens/ReferAFriendMessageController.h"
#include "app/ui/main/screens/ScrolledContent.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int detailPanelHeight = 150;
// The room above the connect button: the part of it that gives way on a short page (a message
// bar of several lines over it) rather than make the page scroll, and the part that stays.
constexpr int topRoom = 18;
constexpr int topMargin = 12;
// The feedback star's room: in from the page's right edge, the gap between its rating view and
// the circle under it, and the least height of the layer that holds both.
constexpr int starInset = 10;
constexpr int ratingGap = 4;
constexpr int minimumFeedbackHeight = 100;
constexpr int leftPanelWidth = 260;
// The invite banner's distance from the page's bottom edge, or from the detail panel's top, and
// the room kept free above it.
constexpr int bannerBottomGap = 16;
constexpr int bannerPanelGap = 8;
constexpr int bannerTopGap = 8;
// The narrow page's button for the side panel: in from the pages' top-left corner, and the room
// it keeps from the connect button's circle (where its title does not fit, it shows its image
// alone).
constexpr int sidePanelButtonInset = 12;
constexpr int sidePanelButtonGap = 12;
constexpr QSize sidePanelImageSize(16, 16);

// The detail panel's width in a content area `contentWidth` wide: 40 points in from each side,
// at least 520, and never wider than the area (a narrower panel would be cut off at both ends).
int detailPanelWidth(int contentWidth) {
    return std::min(contentWidth, std::max(contentWidth - 80, 520));
}

// The least size of the state pages at a width: what the page shown needs, its text wrapped to
// that width.
QSize leastPagesSize(const QWidget& pages, int width) {
    const QWidget* page = static_cast<const QStackedWidget&>(pages).currentWidget();
    if (!page)
        return {0, 0};
    QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
    if (QLayout* layout = page->layout(); layout && layout->hasHeightForWidth())
        least.setHeight(std::max(
            least.height(), layout->totalMinimumHeightForWidth(std::max(width, least.width()))));
    return least;
}

} // namespace

ConnectionComponentsController::ConnectionComponentsController(
    std::shared_ptr<ZephDashboardControl> zeph, std::shared_ptr<ZephBPC> bpc, QWidget* parent)
    : QWidget(parent), zeph_(std::move(zeph)), content_(new QWidget(this)),
      bar_(new NotificationBarController(content_)),
      scroller_(new PageScrollArea(QStringLiteral("dashboardScrollArea"), content_)),
      pages_(new QStackedWidget), page_(new ScrolledContent(pages_, &leastPagesSize)),
      connectButton_(new ConnectButtonController(zeph_)),
      locationCard_(new ConnectionLocationController(zeph_, std::move(bpc))),
      leftPanel_(new LeftPanelViewController(makeZeph())),
      bottomStrip_(new ConnectionBottomController([] { return makeZeph(); })),
      waves_(new DashboardWavesViewController(page_)),
      referBanner_(new ReferAFriendMessageController(page_)),
      model_(std::make_unique<ConnectionComponentsModel>(zeph_, makeEventTracker())),
      stateModel_(std::make_unique<ConnectionStateModel>()) {
    setObjectName(QStringLiteral("connectionComponents"));
    auto* connectionView = new QWidget;
    connectionView->setObjectName(QStringLiteral("connectionView"));
    auto* view = new QVBoxLayout(connectionView);
    connectionViewLayout_ = view;
    // The bottom margin is the banner's room and, while the panel holds the bottom, the panel's
    // place; disconnected, the panel's place is a spacer that gives way on a short page
    // (layoutOverlays).
    view->setContentsMargins(60, topMargin, 60, detailPanelHeight + bannerBottomGap);
    view->addSpacerItem(new QSpacerItem(0, topRoom, QSizePolicy::Minimum, QSizePolicy::Preferred));
    view->addStretch(1);
    view->addWidget(connectButton_, 0, Qt::AlignHCenter);
    feedback_ = new FeedbackContainerController(zeph_, connectionView);
    view->addWidget(bottomStrip_);
    view->addWidget(locationCard_);
    view->addStretch(1);
    panelPlace_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred);
    view->addSpacerItem(panelPlace_);
    feedback_->raise(); // over the connection view
    auto* troubleshoot = PlainText::label(
        QString::fromStdString(Localization::localizedString("troubleshoot.page.placeholder")));
    troubleshoot->setAlignment(Qt::AlignCenter);
    // The troubleshooting page ends above the banner's room.
    auto* troubleshootHolder = new QWidget;
    troubleshootHolder->setObjectName(QStringLiteral("troubleshootingPageHolder"));
    troubleshootLayout_ = new QVBoxLayout(troubleshootHolder);
    troubleshootLayout_->setContentsMargins(0, 0, 0, 0);
    troubleshootLayout_->addWidget(troubleshoot);
    pages_->addWidget(connectionView);
    pages_->addWidget(troubleshootHolder);

    page_->setObjectName(QStringLiteral("dashboardPage"));
    // Another page needs another size.
    connect(pages_, &QStackedWidget::currentChanged, page_, [this] { page_->refit(); });
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidget(page_);
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(bar_);
    content->addWidget(scroller_, 1);
    page_->installEventFilter(this);
    pages_->installEventFilter(this);
    connectButton_->installEventFilter(this); // the waves ring its circle
    bottomStrip_->installEventFilter(this);
    // Behind the pages, which paint no background of their own.
    waves_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waves_->lower();
    // Layers over the pages: the waves, and the invite line in the pages' bottom margin (or,
    // while the detail panel holds the bottom, over the connection view's margin above it).
    markOverlapsSiblings(waves_);
    markOverlapsSiblings(referBanner_);
    leftPanel_->setFixedWidth(leftPanelWidth);
    auto* layout = new QHBoxLayout(this);
    sideBySide_ = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page's smallest size is its own (minimumSizeHint), not the layout's with the side panel.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(leftPanel_);
    layout->addWidget(content_, 1);

    // On a narrow page the side panel shows over it, from a button at the pages' top left.
    sidePanelButton_ = new MoButton(page_);
    sidePanelButton_->setObjectName(QStringLiteral("sidePanelButton"));
    sidePanelButton_->setAccessibleName(
        QString::fromStdString(Localization::localizedString("left.panel.show.button")));
    sidePanelButton_->setToolTip(sidePanelButton_->accessibleName());
    sidePanelButton_->setCornerRadius(8);
    sidePanelButton_->setPointingHandCursor(true);
    sidePanelButton_->setIconSize(sidePanelImageSize);
    sidePanelButton_->setFocusPolicy(Qt::StrongFocus);
    markOverlapsSiblings(sidePanelButton_); // over the connection view's empty corner
    sidePanelButton_->hide();
    connect(sidePanelButton_, &QPushButton::clicked, this, [this] { showSidePanelOver(); });
    sidePanelScrim_ = new QWidget(this);
    sidePanelScrim_->setObjectName(QStringLiteral("sidePanelScrim"));
    markOverlapsSiblings(sidePanelScrim_);
    sidePanelScrim_->installEventFilter(this);
    sidePanelScrim_->hide();
    sidePanelOver_ = new QFrame(this);
    sidePanelOver_->setObjectName(QStringLiteral("sidePanelOver"));
    markOverlapsSiblings(sidePanelOver_);
    auto* over = new QVBoxLayout(sidePanelOver_);
    over->setContentsMargins(0, 0, 1, 0); // its edge's hairline
    sidePanelOver_->installEventFilter(this);
    sidePanelOver_->hide();
    // Chosen in the panel, a location connects and the panel goes (once the click is done).
    connect(
        leftPanel_, &LeftPanelViewController::locationChosen, this,
        [this] { closeSidePanelOver(); }, Qt::QueuedConnection);
    // The keyboard left the panel (Tab past its rows): it goes too.
    focusConnection_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (isSidePanelShownOver() && now && now != sidePanelOver_ &&
                !sidePanelOver_->isAncestorOf(now))
                closeSidePanelOver();
        });

    model_->presentConnectionDetail = [this] { presentConnectionDetail(); };
    model_->dismissPresented = [this] { dismissPresented(); };
    model_->showProtocolSettings = [] {
        if (auto* window = PreferencesWindowController::showPreferences())
            window->tabs()->selectTab(PreferencesViewController::Protocol);
    };
    pageObservation_ = stateModel_->selectedPage.observe(
        [this](int page) {
            pages_->setCurrentIndex(page);
            // The button sits in the connection view's empty corner, not over the
            // troubleshooting page's text.
            sidePanelButton_->setVisible(narrow_ && page == 0);
        },
        true);
    // The circle's animation paints this page's colour under its frames, so that a frame
    // repaints only the circle; while the waves show behind it, it lets them through.
    connect(waves_, &DashboardWavesViewController::shownChanged, this,
            [this] { updateCircleBackdrop(); });
    updateCircleBackdrop();
    const auto applyTheme = [this] {
        sidePanelButton_->setIcon(QIcon(Images::tintedPixmap(
            "DashboardSidePanel", sidePanelImageSize,
            ThemeColors::color(themeColorName::OnBackground), devicePixelRatioF())));
        sidePanelButton_->setFillColor(ThemeColors::color(themeColorName::Card));
    };
    applyTheme();
    QtAppearanceProvider::onChange(this, [this, applyTheme] {
        applyTheme();
        updateCircleBackdrop();
        update();
    });
    // The tunnel may be up already when the page is made.
    if (zeph_ && zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
        presentConnectionDetail();
    settingsNotice_ = std::make_unique<UnsavedSettingsNotice>();
}

ConnectionComponentsController::~ConnectionComponentsController() {
    disconnect(focusConnection_);
    closeSidePanelOver(); // and the application's event filter with it
}

ConnectionDetailController* ConnectionComponentsController::connectionDetailController() const {
    return detail_;
}

void ConnectionComponentsController::setTroubleshootPage(
    QWidget* page, std::function<void(const std::optional<EventTracker::Properties>&,
                                      std::shared_ptr<const AppError>)>
                       configure) {
    QLayoutItem* old = troubleshootLayout_->takeAt(0);
    troubleshootLayout_->addWidget(page);
    if (old) {
        delete old->widget();
        delete old;
    }
    stateModel_->configureTroubleshoot = std::move(configure);
}

void ConnectionComponentsController::presentConnectionDetail() {
    if (detail_)
        return;
    auto* panel = new ConnectionDetailController(zeph_);
    markOverlapsSiblings(panel); // slides up over the dashboard
    panel->resize(detailPanelWidth(page_->width()), detailPanelHeight);
    detail_ = panel;
    // The page may grow to make room for the panel while it slides in: it ends in its place.
    ConnectionDetailAnimator::present(*page_, *panel, [this, alive = QPointer<QWidget>(this)] {
        if (alive)
            layoutOverlays();
    });
    // Over the state pages, which take clicks everywhere.
    panel->raise();
    // The banner moves above the panel until the panel has gone.
    panelHoldsBottom_ = true;
    layoutOverlays();
}

void ConnectionComponentsController::dismissPresented() {
    if (!detail_)
        return;
    ConnectionDetailController* panel = detail_;
    detail_ = nullptr;
    ConnectionDetailAnimator::dismiss(*panel, [this, alive = QPointer<QWidget>(this)] {
        if (alive && !detail_) {
            panelHoldsBottom_ = false;
            layoutOverlays();
        }
    });
}

bool ConnectionComponentsController::eventFilter(QObject* watched, QEvent* event) {
    if (isSidePanelShownOver()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // A click anywhere beside the panel closes it; on the page under it, that is all it
            // does.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget != sidePanelOver_ && !sidePanelOver_->isAncestorOf(widget)) {
                closeSidePanelOver();
                if (widget == sidePanelScrim_)
                    return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (watched == sidePanelOver_ &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                closeSidePanelOver();
                return true;
            }
            break;
        case QEvent::Wheel:
            // The page under the panel stays where it is.
            if (watched == sidePanelOver_ || watched == sidePanelScrim_)
                return true;
            break;
        default:
            break;
        }
    }
    if (watched == sidePanelOver_ && sidePanelOver_ && event->type() == QEvent::Paint) {
        QPainter painter(sidePanelOver_);
        painter.fillRect(sidePanelOver_->rect(), ThemeColors::color(themeColorName::Surface));
        QColor line = ThemeColors::color(themeColorName::Gray);
        line.setAlphaF(0.35);
        painter.fillRect(QRect(sidePanelOver_->width() - 1, 0, 1, sidePanelOver_->height()), line);
    }
    if ((watched == page_ || watched == pages_ || watched == connectButton_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        layoutOverlays();
    else if (watched == bottomStrip_ &&
             (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        layoutOverlays(); // the room the connection view leaves for the banner
    return QWidget::eventFilter(watched, event);
}

void ConnectionComponentsController::layoutOverlays() {
    const int width = page_->width();
    const QRect area = pages_->geometry();
    // The star sits at the right, level with the top of the connect button's circle; its rating
    // view pops up out of it into the room above the circle (or over the circle's top where the
    // page is too short for it).
    QWidget* circle = connectButton_->circle();
    const int circleTop = circle->mapTo(feedback_->parentWidget(), QPoint()).y();
    feedback_->setGeometry(
        0, 0, area.width() - starInset,
        std::max(circleTop - ratingGap + FeedbackContainerController::starSide / 2,
                 minimumFeedbackHeight));
    // The waves ring the connect button's circle, inside it: the status line under the circle and
    // the strip under that stay clear of them.
    waves_->setGeometry(QRect(circle->mapTo(page_, QPoint()), circle->size()));
    waves_->lower();
    // One line where it fits, as wide as the location card at most, at the bottom; while the
    // detail panel holds the bottom, just above the panel's collapsed place. The pages keep its
    // room free, so it covers neither page; the expanded information card hides it.
    const int bannerWidth = std::min(area.width() - 32, 480);
    const int bannerHeight = referBanner_->hasHeightForWidth()
                                 ? referBanner_->heightForWidth(bannerWidth)
                                 : referBanner_->sizeHint().height();
    troubleshootLayout_->setContentsMargins(0, 0, 0, bannerTopGap + bannerHeight + bannerBottomGap);
    // The connection view leaves the panel's place free and, while the panel holds it, the
    // banner's above it; the latter only once the strip has no card (while connected), so the
    // page never needs more height than with one.
    // Disconnected, only the banner's room is kept: the rest of the panel's place gives way
    // where the page is short (a message bar over it) rather than make it scroll.
    const bool bannerAbovePanel = panelHoldsBottom_ && bottomStrip_->isHidden();
    const int bannerRoom = bannerAbovePanel ? bannerPanelGap + bannerHeight + bannerTopGap : 0;
    const int bottomRoom = detailPanelHeight + std::max(bannerBottomGap, bannerRoom);
    const int keptRoom = panelHoldsBottom_
                             ? bottomRoom
                             : std::min(bottomRoom, bannerTopGap + bannerHeight + bannerBottomGap);
    if (panelPlace_->sizeHint().height() != bottomRoom - keptRoom) {
        panelPlace_->changeSize(0, bottomRoom - keptRoom, QSizePolicy::Minimum,
                                QSizePolicy::Preferred);
        connectionViewLayout_->invalidate();
    }
    connectionViewLayout_->setContentsMargins(60, topMargin, 60, keptRoom);
    const int bannerBottom = panelHoldsBottom_
                                 ? page_->height() - detailPanelHeight - bannerPanelGap
                                 : page_->height() - bannerBottomGap;
    referBanner_->setGeometry(area.x() + (area.width() - bannerWidth) / 2,
                              bannerBottom - bannerHeight, bannerWidth, bannerHeight);
    referBanner_->raise();
    if (narrow_) {
        // Its title where it fits beside the circle, else its image alone.
        const QString title = sidePanelButton_->accessibleName();
        const QFontMetrics metrics(sidePanelButton_->font());
        const int titled = sidePanelImageSize.width() + metrics.horizontalAdvance(title) + 40;
        const int room = circle->mapTo(page_, QPoint()).x() - sidePanelButtonGap - area.x() -
                         sidePanelButtonInset;
        sidePanelButton_->setTitle(titled <= room ? title : QString());
        const int height = std::max(32, metrics.height() + 14);
        const int width = titled <= room ? titled : height;
        sidePanelButton_->setGeometry(area.x() + sidePanelButtonInset,
                                      area.y() + sidePanelButtonInset, width, height);
        sidePanelButton_->raise();
    }
    if (detail_) {
        const QSize size(detailPanelWidth(width), detail_->height());
        detail_->setGeometry((width - size.width()) / 2, page_->height() - size.height(),
                             size.width(), size.height());
    }
}

QSize ConnectionComponentsController::minimumSizeHint() const {
    const QSize bar = bar_->isVisibleTo(content_) ? bar_->minimumSizeHint() : QSize();
    const QSize page = scroller_->minimumSizeHint(); // with its scroll bar's room
    return {std::max(page.width(), bar.width()), bar.height() + page.height()};
}

void ConnectionComponentsController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setNarrow(width() < sidePanelFromWidth);
    if (isSidePanelShownOver())
        placeSidePanelOver();
}

void ConnectionComponentsController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        closeSidePanelOver(); // another page was chosen, or the window hidden
}

void ConnectionComponentsController::setNarrow(bool narrow) {
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    closeSidePanelOver();
    if (narrow) {
        sideBySide_->removeWidget(leftPanel_);
        sidePanelOver_->layout()->addWidget(leftPanel_);
    } else {
        sidePanelOver_->layout()->removeWidget(leftPanel_);
        sideBySide_->insertWidget(0, leftPanel_);
    }
    leftPanel_->show();
    sidePanelButton_->setVisible(narrow && pages_->currentIndex() == 0);
    layoutOverlays();
}

bool ConnectionComponentsController::isSidePanelShownOver() const {
    return sidePanelOver_ && sidePanelOver_->isVisible();
}

void ConnectionComponentsController::showSidePanelOver() {
    if (!narrow_ || isSidePanelShownOver())
        return;
    placeSidePanelOver();
    sidePanelScrim_->show();
    sidePanelScrim_->raise();
    sidePanelOver_->show();
    sidePanelOver_->raise();
    // The keyboard goes to the rows (which may still be on their way).
    leftPanel_->tableView()->setFocus(Qt::PopupFocusReason);
    // The page under it waits (and reads as waiting) until the panel goes.
    content_->setEnabled(false);
    qApp->installEventFilter(this);
}

void ConnectionComponentsController::closeSidePanelOver() {
    if (!isSidePanelShownOver())
        return;
    qApp->removeEventFilter(this);
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus =
        focused && (focused == sidePanelOver_ || sidePanelOver_->isAncestorOf(focused));
    sidePanelOver_->hide();
    sidePanelScrim_->hide();
    content_->setEnabled(true);
    // Back where the keyboard was before, unless the keyboard went elsewhere itself.
    if (hadFocus && sidePanelButton_->isVisible())
        sidePanelButton_->setFocus(Qt::PopupFocusReason);
}

void ConnectionComponentsController::placeSidePanelOver() {
    // Over the part of the page in view, whole height.
    QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        shown = rect();
    sidePanelScrim_->setGeometry(rect());
    sidePanelOver_->setGeometry(0, shown.y(), leftPanelWidth + 1, shown.height());
}

void ConnectionComponentsController::updateCircleBackdrop() {
    connectButton_->animationView()->setBackdrop(
        waves_->isShown() ? QColor() : ThemeColors::color(themeColorName::Surface));
}

void ConnectionComponentsController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ThemeColors::color(themeColorName::Surface));
}
