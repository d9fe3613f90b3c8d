#pragma once

#include "app/account/AccountSelectionDelegate.h"
#include "app/account/InitialModel.h"
#include "app/account/LoginModel.h"
#include "platform/notifications/NotificationCenter.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;
class LoginViewController;
class UpdateScreen;

// The main window's content: three tabs, the sign-in screen (0), the main screen (1) and the
// update screen (2). It owns the start-up model, shows the first tab the model asks for, turns
// the model's status changes into tab switches and update alerts, opens the account switcher
// when asked ("ShowVPNAccountsNotification") and completes an account switch once the chosen
// account's VPN password is fetched.
class InitialViewController : public QWidget, public AccountSelectionDelegate {
    Q_OBJECT
public:
    enum Tab { LoginTab = 0, MainTab = 1, UpdateTab = 2 };

    explicit InitialViewController(QWidget* parent = nullptr);
    ~InitialViewController() override;

    // The screens of tabs 1 and 2; until set, each tab is empty. The main screen is made by
    // `make` when its tab is first selected. `update` may be null: the update fields are then
    // not set, but the tab is still selected.
    void setMainScreen(std::function<QWidget*()> make);
    void setUpdateScreen(QWidget* screen, UpdateScreen* update);

    InitialModel& model() const { return *model_; }
    int selectedTab() const;
    void selectTab(int index);
    LoginViewController* loginController() const { return login_; }

    void viewWillAppear();
    void showStartupStatus();
    void initialModelStatusChanged(const InitialModel::Status& status);
    virtual void presentSwitchAccount();
    void completeAccountSwitch(const LoginModel::PasswordResult& result, const VPNAccount& account);

    void accountSelected(const VPNAccount& account) override;
    void accountSelectionCancelled() override {}

signals:
    void tabSelected(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ModelDelegate;
    std::shared_ptr<LoginModel> newLoginModel() const;
    void placeScreen(int tab, QWidget* screen);

    std::shared_ptr<InitialModel> model_;
    std::shared_ptr<ModelDelegate> delegate_;
    QStackedWidget* tabs_;
    LoginViewController* login_;
    UpdateScreen* updateController_ = nullptr;
    std::function<QWidget*()> makeMainScreen_;
    std::vector<platform::ObserverToken> observers_;
};
