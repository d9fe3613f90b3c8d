/*
 * Declares a page widget whose displayed state sits in public observables, apart from the private
 * labels and buttons that present it. Profile data enters through one method that accepts a
 * result, so a fetched profile and a failed fetch arrive by the same route. Actions are public
 * methods, which lets them be called without a click on the matching button.
 */
#pragma once

#include "app/account/ProfileModel.h"
#include "app/core/ActiveAddon.h"
#include "app/core/themeColorName.h"
#include "platform/dispatch/Executor.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Forward declarations are enough because this header only holds pointers to these widgets; a
// source file that calls them needs the full headers.
class QLabel;
class QScrollArea;
class QTableWidget;
class MoButton;

// The main window's Profile page: the signed-in account (e-mail, VPN user name, subscription,
// status, expiry, billing cycle), the expired state or grace period, a notice when the
// subscription will not renew, the add-ons, and the account's actions (member area, renew,
// payment page, switch account, log out, copy the user name, look at or buy an add-on). It
// refetches the profile each time it appears and after an account switch.
class ProfileViewController : public QWidget {
    Q_OBJECT
public:
    // Two rows come to 84 and stay within the maximum height of 100 below; a third makes 126 and
    // exceeds it.
    static constexpr int RowHight = 42;
    static constexpr int ScrollViewMaxHeight = 100;
    static constexpr std::chrono::seconds usernameCopiedHintDuration{1};

    explicit ProfileViewController(QWidget* parent = nullptr);
    ~ProfileViewController() override;

    platform::Observable<std::string> email;
    // Optional, so that having no user name stays distinct from having an empty one.
    platform::Observable<std::optional<std::string>> username;
    platform::Observable<std::string> subscriptionType;
    platform::Observable<std::string> subscriptionStatus;
    platform::Observable<std::string> expiry;
    // Holds a theme colour's name, not a fixed colour, so the actual colour can be looked up again
    // when the theme changes.
    platform::Observable<themeColorName> expiryTextColor{themeColorName::Secondary};
    platform::Observable<std::string> billingCycle;
    platform::Observable<bool> loadingProfile{false};
    platform::Observable<bool> activeDedicatedAddons{false};
    platform::Observable<bool> hideGetPortForwardingButton{false};
    platform::Observable<bool> hideAddonsTableView{false};
    platform::Observable<int> vpnAccountCount{0};
    platform::Observable<bool> shouldShowSwitchUserButton{false};
    platform::Observable<bool> hideMemberAreaButton{false};
    platform::Observable<bool> showAddonsSection{false};
    platform::Observable<bool> showUsernameCopiedLabel{false};
    // In this and the next two, an empty optional means there is no message, which differs from a
    // message with empty text.
    platform::Observable<std::optional<std::string>> expiryReason;
    platform::Observable<std::optional<std::string>> gracePeriodMessage;
    platform::Observable<std::optional<std::string>> subscriptionStatusMessage;
    platform::Observable<std::vector<ActiveAddon>> activeAddonsContent;
    // The add-on table's height (its height constraint).
    platform::Observable<int> constraintScrollViewHeight{0};

    // Dereferences without a check, so model_ must be set; the reference is good only while
    // something still owns the model.
    ProfileModel& model() const { return *model_; }

    void viewWillAppear();
    void loadProfile();
    void showProfile(const platform::objectstore::Result<ProfileResponseModel>& result);
    void updateExpiryState(const User& user);
    void updateSubscriptionStatusMessage(const ProfileResponseModel& profile);
    void loggedInPreferenceChanged();
    void vpnAccountDidChanged();

    void memberAreaClicked();
    void renewNowClicked();
    // Has no behaviour of its own: a change to renewNowClicked() changes this button's action too.
    void subcriptionStatusButtonClicked() { renewNowClicked(); }
    void gracePeriodClicked();
    void switchUserClicked();
    void logoutClicked();
    void copyUsernameClicked();
    void buyDedicatedIPAddonsClicked();
    void buyPortForwardingAddonsClicked();
    void handleAddonSheetResponse(int response, const std::string& addon, AppLink link);

protected:
    // Qt also delivers show events when the window system restores a minimised window, so this can
    // run more often than the user opens the page.
    void showEvent(QShowEvent* event) override;

private:
    void registerObservers();
    void buildView();
    void bindViews();
    void applyTheme();
    void showAddonSheet(const std::string& addon, AppLink details, AppLink purchase);
    void clearMessages();

    std::shared_ptr<ProfileModel> model_;
    std::shared_ptr<platform::Timer> usernameCopiedTimer_;
    std::vector<platform::ObserverToken> observers_;
    // Members are destroyed in reverse order of declaration, so these go before the observables
    // and the model above. Keep them declared after the observables.
    std::vector<platform::Observation> bindings_;

    // The widget pointers start out null, so code that uses them must run after the widgets have
    // been created.
    QLabel* emailValue_ = nullptr;
    QLabel* usernameValue_ = nullptr;
    QLabel* typeValue_ = nullptr;
    QLabel* statusValue_ = nullptr;
    QLabel* expiryValue_ = nullptr;
    QLabel* billingValue_ = nullptr;
    QLabel* copiedLabel_ = nullptr;
    QLabel* expiryReasonLabel_ = nullptr;
    QLabel* graceLabel_ = nullptr;
    QLabel* subscriptionLabel_ = nullptr;
    QLabel* addonsTitle_ = nullptr;
    QTableWidget* addonsTable_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    MoButton* copyButton_ = nullptr;
    MoButton* memberAreaButton_ = nullptr;
    MoButton* renewButton_ = nullptr;
    MoButton* graceButton_ = nullptr;
    MoButton* subscriptionStatusButton_ = nullptr;
    MoButton* switchUserButton_ = nullptr;
    MoButton* logoutButton_ = nullptr;
    MoButton* dedicatedIpButton_ = nullptr;
    MoButton* portForwardingButton_ = nullptr;
    QWidget* busy_ = nullptr;
};
