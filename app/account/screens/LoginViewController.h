#pragma once

#include "app/account/AccountSelectionDelegate.h"
#include "app/account/LoginModel.h"
#include "platform/observable/Observable.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class MoButton;
class MoTextField;

// The sign-in screen: login name and password, the sign-in button, the inline error, and the
// forgotten-password, sign-up and support pages. A login that owns several VPN accounts goes on
// in the account switcher. A successful sign-in changes no screen itself: the start-up screen
// follows the signed-in flag.
class LoginViewController : public QWidget, public AccountSelectionDelegate {
    Q_OBJECT
public:
    explicit LoginViewController(QWidget* parent = nullptr);
    ~LoginViewController() override;

    LoginModel& model() const { return *model_; }
    platform::Observable<bool> requestInProcess{false};
    platform::Observable<std::optional<std::string>> errorMessage;

    void loginClicked();
    void forgotPasswordClicked();
    void signUpButtonTapped();
    void supportButtonTapped();
    virtual void showLoginError(const LoginError& error);
    virtual void showAccountSwitcher();
    void handleLoginCompletion(const std::optional<LoginError>& error);

    void accountSelected(const VPNAccount& account) override;
    void accountSelectionCancelled() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finishAccountSwitch(const LoginModel::PasswordResult& result, const VPNAccount& account);
    void logOutHalfFinishedSignIn();
    void presentAccountSwitcher();
    void applyTheme();
    // While a request runs the form is disabled and the keyboard focus leaves it; afterwards it
    // comes back to the field that had it (the password field otherwise), so Enter signs in.
    void showBusy(bool busy);

    std::shared_ptr<LoginModel> model_;
    MoTextField* usernameField_;
    MoTextField* passwordField_;
    QCheckBox* showPasswordBox_;
    QLabel* errorLabel_;
    QWidget* progress_;
    MoButton* loginButton_;
    std::vector<MoButton*> linkButtons_;
    std::vector<platform::Observation> observations_;
    QPointer<QWidget> focusBeforeRequest_;
};
