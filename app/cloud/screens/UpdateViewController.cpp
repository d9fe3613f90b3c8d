/*
 * Shows an available update from an UpdateModel and passes the user's choices back to it. The
 * buttons call the model, and the model's observed values come back through showState, which
 * switches between the offer row and the download row. The release notes take a separate path:
 * their address is not observed but read in showEvent, each time the screen appears.
 */
#include "app/cloud/screens/UpdateViewController.h"

#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/WebView.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/ContentSize.h"
#include "app/core/Workspace.h"
#include "app/core/screens/ContentSizedWindow.h"
#include "app/core/screens/MoButton.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/settings/AlertSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Used only when the constructor gets no model. The application object is looked up when the model
// calls terminate, not when the model is made.
std::shared_ptr<UpdateModel> defaultModel() {
    return UpdateModel::create({.networking = nullptr,
                                .makeZeph = &makeFacade,
                                // The application's quit decision: the main window refuses
                                // a plain close.
                                .terminate = [] { DesktopApplication::shared()->terminate(); },
                                .notificationCenter = nullptr});
}

} // namespace

// Members are initialised in the header's order, so offerButtons_ must stay declared before
// remindLater_ and quit_, which take it as their parent. The model parameter may have been moved
// from here, so the body must use model_.
UpdateViewController::UpdateViewController(std::shared_ptr<UpdateModel> model, QWidget* parent)
    : QWidget(parent), model_(model ? std::move(model) : defaultModel()),
      version_(CloudPageKit::body({}, this)), progress_(new QProgressBar(this)),
      timeRemaining_(CloudPageKit::body({}, this)), offerButtons_(new QWidget(this)),
      downloadRow_(new QWidget(this)),
      remindLater_(CloudPageKit::secondaryButton(CloudPageKit::text("update.remind.later"),
                                                 QStringLiteral("remindLaterButton"),
                                                 offerButtons_)),
      quit_(CloudPageKit::secondaryButton(CloudPageKit::text("update.quit"),
                                          QStringLiteral("quitButton"), offerButtons_)) {
    setObjectName(QStringLiteral("updateViewController"));
    CloudPageKit::paintBackground(*this);
    // Install needs no member: it is offered for forced and optional updates alike, so showState
    // hides it only together with its row.
    auto* install = CloudPageKit::primaryButton(CloudPageKit::text("update.install.now"),
                                                QStringLiteral("installNowButton"), offerButtons_);
    connect(install, &QPushButton::clicked, this, [this] { model_->installNowClicked(); });
    connect(remindLater_, &QPushButton::clicked, this, [this] { model_->remindMeLaterClicked(); });
    connect(quit_, &QPushButton::clicked, this, [this] { model_->quitClicked(); });
    auto* offerLayout = new QHBoxLayout(offerButtons_);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    offerLayout->addStretch(1);
    offerLayout->addWidget(quit_);
    offerLayout->addWidget(remindLater_);
    offerLayout->addWidget(install);

    progress_->setObjectName(QStringLiteral("downloadProgressBar"));
    progress_->setAccessibleName(CloudPageKit::text("update.downloading"));
    // A thousand steps let the bar move by tenths of a percent; the range must match the factor in
    // showState.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    timeRemaining_->setObjectName(QStringLiteral("timeRemainingLabel"));
    auto* cancel = CloudPageKit::secondaryButton(CloudPageKit::text("update.cancel"),
                                                 QStringLiteral("cancelButton"), downloadRow_);
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancelClicked(); });
    auto* downloadLayout = new QHBoxLayout(downloadRow_);
    downloadLayout->setContentsMargins(0, 0, 0, 0);
    auto* progressColumn = new QVBoxLayout;
    progressColumn->addWidget(progress_);
    progressColumn->addWidget(timeRemaining_);
    downloadLayout->addLayout(progressColumn, 1);
    // Aligned to the top so that the button sits beside the bar instead of being centred over the
    // bar and the time label.
    downloadLayout->addWidget(cancel, 0, Qt::AlignTop);

    version_->setObjectName(QStringLiteral("versionLabel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(10);
    layout->addWidget(CloudPageKit::title(CloudPageKit::text("update.screen.title"), this));
    layout->addWidget(version_);
    notesArea_ = new QVBoxLayout;
    notesArea_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(notesArea_, 1);
    layout->addWidget(offerButtons_);
    layout->addWidget(downloadRow_);

    // The observations live in observers_, the last member, so they are destroyed before the
    // reference to the model and before the child widgets that showState touches.
    auto refresh = [this](const auto&) { showState(); };
    observers_.push_back(model_->availableVersion.observe(refresh));
    observers_.push_back(model_->forceUpdate.observe(refresh));
    observers_.push_back(model_->downloading.observe(refresh));
    observers_.push_back(model_->downloadProgress.observe(refresh));
    observers_.push_back(model_->timeRemaining.observe(refresh));
    // Draws the model's present values, since a model passed in may already carry a version or a
    // running download.
    showState();
}

UpdateViewController::~UpdateViewController() = default;

// The value is observed, so the buttons follow it even while the screen is showing.
void UpdateViewController::setForceUpdate(bool forceUpdate) {
    model_->forceUpdate.set(forceUpdate);
}

void UpdateViewController::setAvailableVersion(const std::string& version) {
    model_->availableVersion.set(version);
}

// Set this before the screen is shown: no observer follows it, so a later address is loaded only
// at the next appearance.
void UpdateViewController::setReleaseNote(const std::string& address) {
    model_->releaseNote.set(address);
}

void UpdateViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window sends a spontaneous event, which must neither resize the window
    // nor load the notes again.
    if (event->spontaneous())
        return;
    // Shown from the narrow sign-in window too.
    ContentSizedWindow::setFirstWindowContentSize(mainContentSize);
    // Made on the first appearance: the web engine starts only when the screen is shown.
    if (!webView_) {
        webView_ = WebView::create(this);
        webView_->setLinkHandler([](const QUrl& url) {
            // The address is passed on fully percent-encoded, so a space in a link leaves as %20.
            Workspace::shared()->openURL(url.toString(QUrl::FullyEncoded).toStdString());
        });
        webView_->setMinimumHeight(300);
        notesArea_->addWidget(webView_);
    }
    // WebView::load checks the address first and puts a note in the page's place when it is
    // refused.
    webView_->load(QUrl(QString::fromStdString(model_->releaseNote.get())));
}

void UpdateViewController::showState() {
    version_->setText(CloudPageKit::text("update.screen.version %@",
                                         QString::fromStdString(model_->availableVersion.get())));
    const bool downloading = model_->downloading.get();
    // Exactly one of the two rows is left unhidden, and a hidden row takes no room in the layout.
    offerButtons_->setVisible(!downloading);
    downloadRow_->setVisible(downloading);
    // A forced update cannot be postponed; an optional one needs no quitting.
    remindLater_->setVisible(!model_->forceUpdate.get());
    // Quit and Remind Later are opposites of one flag. Both sit inside offerButtons_, so during a
    // download they stay out of sight whatever is set here.
    quit_->setVisible(model_->forceUpdate.get());
    // The fraction is cut, not rounded: 0.4257 gives 425, and 0.9996 gives 999, so the bar fills
    // only at 1.0. QProgressBar ignores values outside its range, so a fraction above 1 would
    // leave the bar where it was.
    progress_->setValue(static_cast<int>(model_->downloadProgress.get() * 1000));
    timeRemaining_->setText(QString::fromStdString(model_->timeRemaining.get()));
}
