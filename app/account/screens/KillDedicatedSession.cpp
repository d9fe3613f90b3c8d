/*
 * Asks whether to end a dedicated session and sends the request when the user agrees. The buttons
 * lead to requestKill or dismissSheet; the reply comes back to handleKillReply, which either
 * closes the sheet or leaves it open with the error. The observable values requestInProcess and
 * errorMessage link these steps to the widgets: the methods only set them, and the observers
 * registered in the constructor update the button, the label and the window size.
 */
#include "app/account/screens/KillDedicatedSession.h"

#include "app/account/screens/ScreenParts.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/SheetHost.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using screenparts::text;

KillDedicatedSession::KillDedicatedSession(QWidget* parent)
    : QWidget(parent), model_(accountServer(), User()), errorLabel_(PlainText::label(this)),
      killButton_(new MoButton(this)), closeButton_(new MoButton(this)) {
    setObjectName(QStringLiteral("killDedicatedSessionView"));
    auto* title = screenparts::makeTitle(this, text("kill.session.title"), 1.3);
    auto* message = PlainText::label(text("kill.session.message"), this);
    message->setWordWrap(true);
    killButton_->setObjectName(QStringLiteral("killSessionButton"));
    killButton_->setTitle(text("kill.session.button"));
    closeButton_->setObjectName(QStringLiteral("dismissButton"));
    closeButton_->setTitle(text("kill.session.close"));
    for (MoButton* button : {killButton_, closeButton_}) {
        // Copies the button's text, so the titles have to be set before this loop.
        button->setAccessibleName(button->text());
        button->setCornerRadius(6);
        button->setMinimumSize(130, 32);
    }
    killButton_->setDefault(true);
    connect(killButton_, &QPushButton::clicked, this, [this] { requestKill(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { dismissSheet(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    buttons->addWidget(killButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(errorLabel_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Two buttons of 130 and side margins of 22 take 304 pixels, which leaves room within the 420
    // for the gap and wider titles.
    setMinimumSize(420, 200);

    observations_.push_back(
        requestInProcess.observe([this](bool busy) { killButton_->setEnabled(!busy); }, true));
    observations_.push_back(screenparts::bindErrorLabel(errorLabel_, errorMessage));
    // The sheet grows to show a long error in full.
    observations_.push_back(errorMessage.observe([this](const std::optional<std::string>&) {
        // The class name is needed because the constructor's local variable layout hides the
        // method. Activating the layout now, not on a later event, lets the window be measured
        // with the new text.
        if (QLayout* own = QWidget::layout())
            own->activate();
        window()->adjustSize();
    }));
    auto applyTheme = [this] {
        killButton_->setFillColor(ThemeColors::primaryButtonFill());
        closeButton_->setFillColor(ThemeColors::color(themeColorName::CardTint));
    };
    // Called once by hand for the current theme; later changes of appearance run it again, as the
    // buttons hold plain colour values.
    applyTheme();
    QtAppearanceProvider::onChange(this, applyTheme);
    // As the view loads.
    KillDedicatedSessionModel::trackPopupViewed();
}

KillDedicatedSession::~KillDedicatedSession() = default;

void KillDedicatedSession::requestKill() {
    KillDedicatedSessionModel::trackKillProceed();
    // Clears the error of an earlier try, so that it does not stand beside a new request.
    errorMessage = std::nullopt;
    // Set before the call, because the reply resets it; set afterwards, it could overwrite a reply
    // that came at once and leave the button off.
    requestInProcess = true;
    QPointer<KillDedicatedSession> self(this);
    // serverIp is read at the click, so it must have been set by then. If the view is gone when
    // the reply arrives, the outcome is neither shown nor tracked.
    model_.killSession(serverIp, [self](auto result) {
        if (self)
            self->handleKillReply(result);
    });
}

void KillDedicatedSession::handleKillReply(
    const platform::objectstore::Result<
        KillDedicatedSessionModel::KillDedicatedSessionResponseModel>& result) {
    // Reset for both outcomes, so that after a failure the button works again for another try.
    requestInProcess = false;
    if (result) {
        KillDedicatedSessionModel::trackSessionKilled();
        endSheet();
        return;
    }
    KillDedicatedSessionModel::trackKillFailed(result.error());
    errorMessage = result.error().message;
}

void KillDedicatedSession::dismissSheet() {
    endSheet();
}

// Closing by the button and closing after a successful kill both end with response 1, so the
// response does not tell them apart. Without a host or a window nothing happens.
void KillDedicatedSession::endSheet() {
    if (const auto host = SheetHost::shared())
        if (const auto window = host->firstWindow())
            host->endSheet(*window, 1);
}
