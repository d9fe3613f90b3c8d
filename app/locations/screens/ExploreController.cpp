/*
 * Shows a bar with the time of the last ping and a button that asks for a new one. The observables
 * showRefreshPingView, lastPing and refreshing hold its state, and a change in one of them runs
 * render, which writes them to the widgets. A click sets refreshing and posts a notification; the
 * pinging itself happens elsewhere. The button comes back when the pinged-at notification arrives
 * or a load given to followLoads ends.
 */
#include "app/locations/screens/ExploreController.h"

#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/LocationNotifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

ExploreController::ExploreController(PreservedPreferences preference,
                                     platform::NotificationCenter* center,
                                     std::shared_ptr<platform::Executor> mainQueue, QWidget* parent)
    : QWidget(parent), model(std::move(preference)),
      center_(center ? center : &platform::NotificationCenter::defaultCenter()) {
    setObjectName(QStringLiteral("exploreController"));
    bar_ = new QWidget(this);
    lastPingLabel_ = PlainText::label(bar_);
    lastPingLabel_->setObjectName(QStringLiteral("lastPingLabel"));
    refreshButton_ = new MoButton(bar_);
    refreshButton_->setObjectName(QStringLiteral("refreshPingButton"));
    refreshButton_->setFlat(true);
    refreshButton_->setIcon(Images::icon("PingRefresh"));
    refreshButton_->setIconSize(QSize(16, 16));
    refreshButton_->setPointingHandCursor(true);
    refreshButton_->setToolTip(
        QString::fromStdString(Localization::localizedString("locations.refresh.ping")));
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(14, 6, 10, 0);
    barLayout->addWidget(lastPingLabel_, 1);
    barLayout->addWidget(refreshButton_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    connect(refreshButton_, &QAbstractButton::clicked, this,
            &ExploreController::refreshPingClicked);
    QtAppearanceProvider::onChange(this, [this] { render(); });

    // viewDidLoad: the ping setting and the end of each ping, on the main queue.
    auto queue = mainQueue ? std::move(mainQueue) : MainQueue::executor();
    // Notices come through a queue and could arrive after the widget is destroyed. The QPointer is
    // null by then, and both callbacks test it.
    QPointer self(this);
    observers_.push_back(center_->addObserver(
        enablePingChangedNotification,
        [self](const platform::Notification& notification) {
            // A notice whose object is not a bool gives a null pointer and leaves the bar as it
            // is.
            if (const auto* on = notification.objectAs<bool>(); self && on)
                self->showRefreshPingView.set(*on);
        },
        queue.get()));
    observers_.push_back(center_->addObserver(
        pingedAtChangedNotification,
        [self](const platform::Notification&) {
            if (!self)
                return;
            self->refreshing.set(false);
            // The notice is used only as a signal; the time itself is read from the model.
            self->lastPing.set(self->model.pingedAtText());
        },
        queue.get()));
    auto rerender = [this](const auto&) { render(); };
    observations_.push_back(showRefreshPingView.observe(rerender));
    observations_.push_back(lastPing.observe(rerender));
    observations_.push_back(refreshing.observe(rerender));
    // The widgets have shown nothing of the state so far, so the first drawing is done by hand.
    render();
}

void ExploreController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Both values are read again on every show, so the bar is right even if no notice has come
    // since it was built.
    showRefreshPingView.set(model.preference.enablePing());
    lastPing.set(model.pingedAtText());
}

void ExploreController::refreshPingClicked() {
    // Set before posting: if the ping ended while the post was still running, setting it
    // afterwards would leave the button disabled with nothing to release it.
    refreshing.set(true);
    center_->post(refreshPingValuesNotification);
}

// Only the end of a load matters here. A starting load does not disable the button, but a finished
// one enables it even if no pinged-at notice has come. Observations add up, so each observable
// should be passed once.
void ExploreController::followLoads(platform::Observable<bool>& fetching) {
    observations_.push_back(fetching.observe([this](bool running) {
        if (!running)
            refreshing.set(false);
    }));
}

void ExploreController::render() {
    bar_->setVisible(showRefreshPingView.get());
    // Without a recorded ping, N/A takes the place of %@ in the localized text.
    const QString when = QString::fromStdString(lastPing.get().value_or("N/A"));
    lastPingLabel_->setText(
        QString::fromStdString(Localization::localizedString("locations.last.ping"))
            .replace(QStringLiteral("%@"), when));
    ThemeColors::setWidgetColor(*lastPingLabel_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    // Disabled while a refresh runs, so a second click cannot post another request.
    refreshButton_->setEnabled(!refreshing.get());
}
