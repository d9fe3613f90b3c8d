/*
 * Builds the sign-in form and carries a sign-in from typed text to stored credentials. Edits go
 * into the LoginModel and model changes come back to the fields, while requestInProcess and
 * errorMessage are observed, so the request methods set state and leave the widgets to the
 * observers. loginClicked starts the request, and its reply passes through handleLoginCompletion
 * to showLoginError. A MultipleUsernames error opens the account switcher, which answers through
 * accountSelected or accountSelectionCancelled. Until finishAccountSwitch sets the signed-in flag
 * that sign-in is only half done, so cancelling or failing there logs out.
 */
#include "app/account/screens/LoginViewController.h"

#include "app/account/VelmoraService.h"
#include "app/account/screens/AccountSheet.h"
#include "app/account/screens/ScreenParts.h"
#include "app/account/screens/SwitchAccountViewController.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/AppPreferences.h"
#include "app/core/ContentSize.h"
#include "app/core/Localization.h"
#include "app/core/screens/ContentSizedWindow.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/MoTextField.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/AlertSupport.h"
#include "platform/bundle/Bundle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

namespace {

using screenparts::text;

std::string localized(const char* key) {
    return Localization::localizedString(key);
}

std::shared_ptr<LoginModel> newLoginModel() {
    return makeLoginModel(accountServer(), User(), ErrorSender(), EventTracker(),
                          PreservedPreferences(), makeFacade());
}

} // namespace

// The order in the body matters: the link buttons must exist before applyTheme colours them, and
// the widgets must be built before the observers that write to them are registered.
LoginViewController::LoginViewController(QWidget* parent)
    : QWidget(parent), model_(newLoginModel()), usernameField_(new MoTextField(this)),
      passwordField_(new MoTextField(this)), showPasswordBox_(new QCheckBox(this)),
      errorLabel_(PlainText::label(this)),
      progress_(screenparts::makeBusyBar(this, "requestProgressBar")),
      loginButton_(new MoButton(this)) {
    setObjectName(QStringLiteral("loginView"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logoLabel"));
    logo->setPixmap(Images::pixmap("AppIcon", QSize(64, 64), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    auto* title = screenparts::makeTitle(this, text("login.title"), 1.6);
    title->setAlignment(Qt::AlignCenter);

    usernameField_->setObjectName(QStringLiteral("usernameTextField"));
    usernameField_->setPlaceholderText(text("login.username.placeholder"));
    // The field has no label of its own, so the placeholder doubles as its accessible name. It is
    // read back from the field, so the placeholder has to be set first.
    usernameField_->setAccessibleName(usernameField_->placeholderText());
    passwordField_->setObjectName(QStringLiteral("passwordTextField"));
    passwordField_->setPlaceholderText(text("login.password.placeholder"));
    passwordField_->setAccessibleName(passwordField_->placeholderText());
    for (MoTextField* field : {usernameField_, passwordField_}) {
        field->setMinimumHeight(38);
        field->setClearButtonEnabled(false);
    }
    showPasswordBox_->setObjectName(QStringLiteral("showPasswordCheckBox"));
    showPasswordBox_->setText(text("login.show-password"));
    showPasswordBox_->setAccessibleName(showPasswordBox_->text());

    errorLabel_->setAlignment(Qt::AlignCenter);

    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setTitle(text("login.button"));
    loginButton_->setAccessibleName(loginButton_->text());
    loginButton_->setCornerRadius(8);
    loginButton_->setMinimumHeight(40);
    loginButton_->setPointingHandCursor(true);
    loginButton_->setDefault(true);
    connect(loginButton_, &QPushButton::clicked, this, [this] { loginClicked(); });
    // Qt honours the default-button flag only inside dialogs, so Enter is wired by hand: in the
    // password field it signs in, in the username field it moves on to the password. qOverload
    // picks the setFocus without arguments, as the name alone is ambiguous.
    connect(passwordField_, &QLineEdit::returnPressed, this, [this] { loginClicked(); });
    connect(usernameField_, &QLineEdit::returnPressed, passwordField_,
            qOverload<>(&QWidget::setFocus));

    // Besides building the button, this adds it to linkButtons_, the list applyTheme colours. A
    // link made any other way would miss the theme's link colour.
    auto addLink = [this](const char* key, const char* name,
                          void (LoginViewController::*action)()) {
        auto* link = new MoButton(this);
        link->setObjectName(QString::fromLatin1(name));
        link->setTitle(text(key));
        link->setAccessibleName(link->text());
        link->setFlat(true);
        link->setPointingHandCursor(true);
        // A link reads as one by its underline, not by its colour alone.
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        connect(link, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        linkButtons_.push_back(link);
        return link;
    };
    auto* forgot = addLink("login.forgot-password", "forgotPasswordButton",
                           &LoginViewController::forgotPasswordClicked);
    auto* signUp =
        addLink("login.sign-up", "signUpButton", &LoginViewController::signUpButtonTapped);
    auto* support =
        addLink("login.support", "supportButton", &LoginViewController::supportButtonTapped);

    // The stretches at both ends keep the sentence and its link centred as one group.
    auto* signUpRow = new QHBoxLayout;
    auto* noAccount = PlainText::label(text("login.no-account"), this);
    signUpRow->addStretch(1);
    signUpRow->addWidget(noAccount);
    signUpRow->addWidget(signUp);
    signUpRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 16, 32, 20);
    layout->setSpacing(10);
    // Room above the logo and the fields that a short window (a small screen at scale 2) takes
    // back, so the fields and the button stay in view.
    const auto room = [layout](int height) {
        layout->addSpacerItem(
            new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Preferred));
    };
    room(24);
    layout->addWidget(logo);
    layout->addWidget(title);
    room(18);
    layout->addWidget(usernameField_);
    layout->addWidget(passwordField_);
    layout->addWidget(showPasswordBox_);
    layout->addWidget(errorLabel_);
    layout->addSpacing(6);
    layout->addWidget(loginButton_);
    layout->addWidget(progress_);
    layout->addWidget(forgot, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addLayout(signUpRow);
    layout->addWidget(support, 0, Qt::AlignHCenter);
    // Each call puts its second widget right after its first, so the pairs must stay in the order
    // the form is read.
    setTabOrder(usernameField_, passwordField_);
    setTabOrder(passwordField_, showPasswordBox_);
    setTabOrder(showPasswordBox_, loginButton_);

    // The form follows the model, and the model what is typed.
    LoginModel& model = *model_;
    observations_.push_back(model.username.observe(
        [this](const std::optional<std::string>& name) {
            const QString value = QString::fromStdString(name.value_or(""));
            // Typing changes the model, which calls back here with the text the field already
            // holds. Calling setText then would throw the cursor to the end: with "anna" and the
            // cursor after the first letter, typing "b" gives "abnna", the texts match, and the
            // cursor stays put.
            if (usernameField_->text() != value)
                usernameField_->setText(value);
        },
        true));
    observations_.push_back(model.password.observe(
        [this](const std::optional<std::string>& password) {
            const QString value = QString::fromStdString(password.value_or(""));
            if (passwordField_->text() != value)
                passwordField_->setText(value);
        },
        true));
    observations_.push_back(model.showPassword.observe(
        [this](bool show) {
            // The box and the model set each other, but this cannot loop: setChecked emits toggled
            // only when the state really changes, so the second round is silent.
            showPasswordBox_->setChecked(show);
            passwordField_->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        },
        true));
    // textEdited fires for the user's edits and not for setText, so a value coming from the model
    // is not written back to it. An emptied field is stored as nullopt, the same as one never
    // filled in.
    connect(usernameField_, &QLineEdit::textEdited, this, [this](const QString& value) {
        model_->username = value.isEmpty() ? std::nullopt : std::optional(value.toStdString());
    });
    connect(passwordField_, &QLineEdit::textEdited, this, [this](const QString& value) {
        model_->password = value.isEmpty() ? std::nullopt : std::optional(value.toStdString());
    });
    connect(showPasswordBox_, &QCheckBox::toggled, this,
            [this](bool checked) { model_->showPassword = checked; });
    observations_.push_back(requestInProcess.observe([this](bool busy) { showBusy(busy); }, true));
    observations_.push_back(screenparts::bindErrorLabel(errorLabel_, errorMessage));

    applyTheme();
    QtAppearanceProvider::onChange(this, [this] { applyTheme(); });
}

LoginViewController::~LoginViewController() = default;

// Colours are read again on each call instead of being kept, because this runs both at
// construction and after an appearance change.
void LoginViewController::applyTheme() {
    const QColor gray = ThemeColors::color(themeColorName::Gray);
    for (MoTextField* field : {usernameField_, passwordField_}) {
        field->setPlaceholderTextColor(gray);
        field->setCursorColor(ThemeColors::color(themeColorName::Primary));
    }
    loginButton_->setFillColor(ThemeColors::primaryButtonFill());
    for (MoButton* link : linkButtons_)
        link->setTitleColor(ThemeColors::color(themeColorName::Link));
}

// Runs as the observer of requestInProcess. A call with false before any request is harmless,
// since focusBeforeRequest_ is still null and the focus step is skipped.
void LoginViewController::showBusy(bool busy) {
    if (busy) {
        // The focus has to be read before the fields are disabled below, because Qt takes it away
        // from a disabled widget. If the button was clicked and holds the focus, the password
        // field is remembered instead.
        QWidget* focused = focusWidget();
        focusBeforeRequest_ = focused == usernameField_ ? usernameField_ : passwordField_;
    }
    progress_->setVisible(busy);
    loginButton_->setEnabled(!busy);
    loginButton_->setTitle(text(busy ? "login.button.busy" : "login.button"));
    // With the fields disabled as well as the button, Enter cannot start a second request while
    // one is running.
    usernameField_->setEnabled(!busy);
    passwordField_->setEnabled(!busy);
    // This comes after the fields are enabled, as a disabled widget cannot take the focus. The
    // exchange empties the pointer, so a later call with false does not pull the focus back again.
    if (!busy && focusBeforeRequest_ && isVisible())
        std::exchange(focusBeforeRequest_, nullptr)->setFocus(Qt::OtherFocusReason);
}

// The size is set on each show and not just at construction, so the window gets it again whenever
// the form comes back.
void LoginViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ContentSizedWindow::setFirstWindowContentSize(loginContentSize);
}

// Input that fails validate() ends in an alert with no request sent, and leaves the busy state and
// the inline error as they were.
void LoginViewController::loginClicked() {
    if (!model_->validate()) {
        Alert().showCritical(localized("alert.title.error"),
                             localized("login.invalid-credentials.alert.message"));
        return;
    }
    errorMessage = std::nullopt;
    // Set before the model is called: if the completion ran within the call, raising the flag
    // afterwards would leave the form disabled for good.
    requestInProcess = true;
    // The reply may come after the view is destroyed. The QPointer is null by then and the reply
    // is dropped.
    QPointer<LoginViewController> self(this);
    model_->login([self](std::optional<LoginError> error) {
        if (self)
            self->handleLoginCompletion(error);
    });
}

void LoginViewController::handleLoginCompletion(const std::optional<LoginError>& error) {
    // The form is released first, whatever the outcome, so it is usable again before an alert or
    // the switcher appears. The expiry check does not depend on the error, so both an expiry alert
    // and an error can follow from one reply.
    requestInProcess = false;
    if (User().status() == User::Status::Expired)
        AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                          AccountAlert::Source::login, EventTracker());
    if (error)
        showLoginError(*error);
}

void LoginViewController::showLoginError(const LoginError& error) {
    switch (error.kind()) {
    case LoginError::Case::NotMigrated: {
        const auto& details = error.notMigratedDetails();
        // Two separate facts are passed on: whether the account's method is "email", and what kind
        // of name the user typed. Someone who typed a username for an "email" account gives true
        // together with LoginVia::username.
        AccountAlert().showUserNotMigratedToEmail(
            details.username, details.uuid, details.method == "email",
            LoginModel::loginKind(details.providedUsername) == "email"
                ? AccountAlert::LoginVia::email
                : AccountAlert::LoginVia::username,
            EventTracker());
        break;
    }
    case LoginError::Case::ApiError:
        errorMessage = error.message();
        break;
    case LoginError::Case::MultipleUsernames:
        showAccountSwitcher();
        break;
    case LoginError::Case::NoUsername:
        errorMessage = localized("user.has.no.username.message");
        break;
    case LoginError::Case::InvalidCredentials:
        AccountAlert().showLiveChatSupport();
        break;
    case LoginError::Case::UnableToFetchPassword:
    case LoginError::Case::UnableToDecryptPassword:
        errorMessage = localized("login.fetch.password.failed");
        break;
    }
}

void LoginViewController::showAccountSwitcher() {
    // A window shows one sheet at a time: an alert still open on it (the expired-account alert
    // comes first) is answered before the switcher opens.
    QPointer<LoginViewController> self(this);
    auto present = [self] {
        if (self)
            self->presentAccountSwitcher();
    };
    // The closure may run much later, when the open sheet ends, which is why it checks the view
    // again. Without a shared host there is nothing to wait for and the switcher opens at once.
    if (const auto host = SheetHost::shared())
        host->whenSheetEnds(QtSheetHost::idOf(window()), present);
    else
        present();
}

void LoginViewController::presentAccountSwitcher() {
    auto* switcher = new SwitchAccountViewController;
    // The delegate must be set before the sheet opens, since the user's choice comes back only
    // through it.
    switcher->delegate = this;
    switcher->fetchAccountNotification = "LoginViewController";
    presentSheet(this, switcher, {}, [switcher] { switcher->cancel(); });
}

// Second half of a sign-in with several accounts: it fetches the VPN password of the chosen one
// under the same busy flag and error line as the first request. The closure keeps its own copy of
// the account, because the reference may not outlive this call.
void LoginViewController::accountSelected(const VPNAccount& account) {
    errorMessage = std::nullopt;
    requestInProcess = true;
    QPointer<LoginViewController> self(this);
    model_->fetchVpnPassword(account.username, User().uuid().value_or(""),
                             model_->trackAccountPasswordResult(
                                 account, [self, account](LoginModel::PasswordResult result) {
                                     if (self)
                                         self->finishAccountSwitch(result, account);
                                 }));
}

void LoginViewController::finishAccountSwitch(const LoginModel::PasswordResult& result,
                                              const VPNAccount& account) {
    requestInProcess = false;
    // Any result that does not hold a string counts as a failure and gets the same message, after
    // the session has been logged out.
    if (const auto* password = std::get_if<std::string>(&result)) {
        // The signed-in flag goes last. The start-up screen follows it, so the credentials and the
        // account must already be in place when it changes.
        model_->storeVpnCredentials(account.username, *password);
        model_->applySwitchedAccount(account);
        User().setLoggedIn(true);
        return;
    }
    logOutHalfFinishedSignIn();
    errorMessage = localized("login.failed");
}

// Backing out is the user's own choice, so unlike a failed fetch it shows no error.
void LoginViewController::accountSelectionCancelled() {
    logOutHalfFinishedSignIn();
}

void LoginViewController::logOutHalfFinishedSignIn() {
    VelmoraService::logout(makeFacade(), User(), ErrorSender(), EventTracker());
    // Written after the logout, so the bundle's current version is what stands whatever the logout
    // does to the preferences.
    AppPreferences().setDataStoreVersion(platform::Bundle::main()->dataStoreVersion());
}

// The three link handlers touch neither the model nor the error, so what was typed is still there
// when the user returns.
void LoginViewController::forgotPasswordClicked() {
    alertsupport::openPage(AppLink::forgotPassword);
}
void LoginViewController::signUpButtonTapped() {
    alertsupport::openPage(AppLink::order);
}
void LoginViewController::supportButtonTapped() {
    alertsupport::openPage(AppLink::supportCenter);
}
