#pragma once

#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/main/ConnectionStateModel.h"
#include "app/ui/main/UnsavedSettingsNotice.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ConnectButtonController;
class ConnectionBottomController;
class DashboardWavesViewController;
class LeftPanelViewController;
class ReferAFriendMessageController;
class ScrolledContent;
class ConnectionDetailController;
class ConnectionLocationController;
class FeedbackContainerController;
class MoButton;
class NotificationBarController;
class QFrame;
class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class ZephBPC;

// The dashboard page: the message bar on top, the side panel of locations at the left, the state
// pages (the connection view with the waves behind it, the connect button, the strip under it and
// the location card, or the troubleshooting page), the refer-a-friend banner under the pages (over
// either) and, while connected, the connection detail panel sliding in at the bottom with the
// banner just above it. On a page too narrow for both, the side panel gives way to the connection
// view and a button at its top left shows the panel over the page; Esc, a click beside it, a
// location chosen in it or the keyboard leaving it close it again. Where the window is too short
// for it, the page scrolls on its own under the message bar, which stays in view: the dashboard
// asks the page area for no more than the bar's height and a little room.
class ConnectionComponentsController : public QWidget {
    Q_OBJECT
public:
    ConnectionComponentsController(std::shared_ptr<ZephDashboardControl> zeph,
                                   std::shared_ptr<ZephBPC> bpc, QWidget* parent = nullptr);
    // Takes down the application-wide connections first: the base's destructor hides the
    // children, which moves the focus.
    ~ConnectionComponentsController() override;

    // Replaces the troubleshooting page (page 1) and how it takes a request.
    void setTroubleshootPage(QWidget* page,
                             std::function<void(const std::optional<EventTracker::Properties>&,
                                                std::shared_ptr<const AppError>)>
                                 configure);

    ConnectionComponentsModel& model() { return *model_; }
    ConnectionStateModel& stateModel() { return *stateModel_; }
    NotificationBarController* notificationBar() const { return bar_; }
    // Scrolls the page under the message bar.
    QScrollArea* pageScrollArea() const { return scroller_; }
    ConnectButtonController* connectButton() const { return connectButton_; }
    ConnectionLocationController* locationCard() const { return locationCard_; }
    LeftPanelViewController* leftPanel() const { return leftPanel_; }
    ConnectionBottomController* bottomStrip() const { return bottomStrip_; }
    DashboardWavesViewController* waves() const { return waves_; }
    ReferAFriendMessageController* referBanner() const { return referBanner_; }
    FeedbackContainerController* feedback() const { return feedback_; }
    // The narrow page's button that shows the side panel over the page, and whether it shows.
    MoButton* sidePanelButton() const { return sidePanelButton_; }
    bool isSidePanelShownOver() const;
    // The detail panel while presented.
    ConnectionDetailController* connectionDetailController() const;

    // The side panel shows only on a page at least this wide.
    static constexpr int sidePanelFromWidth = 660;

    // The connection view's smallest width (the side panel gives way where the page is
    // narrower), beside the room of the page's scroll bar; the message bar's height and a little
    // room for the page, which scrolls.
    QSize minimumSizeHint() const override;
    // The page scrolls for the height it lacks: none is asked for a width.
    bool hasHeightForWidth() const override { return false; }

    // Shows the side panel over the narrow page, or takes it away.
    void showSidePanelOver();
    void closeSidePanelOver();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Puts the side panel beside the connection view, or in its place over the page.
    void setNarrow(bool narrow);
    void placeSidePanelOver();
    void presentConnectionDetail();
    void dismissPresented();
    // Places what floats over the content: the waves, the banner, the star, the detail panel.
    void layoutOverlays();
    void updateCircleBackdrop();

    std::shared_ptr<ZephDashboardControl> zeph_;
    // Everything right of the side panel: the message bar over the scrolling page.
    QWidget* content_;
    NotificationBarController* bar_;
    QScrollArea* scroller_;
    QStackedWidget* pages_;
    // The scrolled page: the state pages and what floats over them.
    ScrolledContent* page_;
    QVBoxLayout* connectionViewLayout_ = nullptr;
    QSpacerItem* panelPlace_ = nullptr; // the part of the panel's place a message bar may take
    QVBoxLayout* troubleshootLayout_ = nullptr; // holds the troubleshooting page
    ConnectButtonController* connectButton_;
    ConnectionLocationController* locationCard_;
    LeftPanelViewController* leftPanel_;
    ConnectionBottomController* bottomStrip_;
    DashboardWavesViewController* waves_;
    ReferAFriendMessageController* referBanner_;
    FeedbackContainerController* feedback_ = nullptr;
    QHBoxLayout* sideBySide_ = nullptr;
    bool narrow_ = false;
    MoButton* sidePanelButton_ = nullptr;
    // Over a narrow page: the side panel in its frame, and under it the rest of the page, which
    // takes the click that closes it.
    QFrame* sidePanelOver_ = nullptr;
    QWidget* sidePanelScrim_ = nullptr;
    QPointer<ConnectionDetailController> detail_;
    bool panelHoldsBottom_ = false; // the detail panel is shown or still sliding away
    std::unique_ptr<ConnectionComponentsModel> model_;
    std::unique_ptr<ConnectionStateModel> stateModel_;
    platform::Observation pageObservation_;
    QMetaObject::Connection focusConnection_; // to the application, taken down first
    // Made once the bar listens.
    std::unique_ptr<UnsavedSettingsNotice> settingsNotice_;
};
