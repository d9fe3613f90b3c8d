#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/core/AppMainTab.h"
#include "app/ui/main/MainQueueObservers.h"
#include "app/ui/main/TabsModel.h"

#include <functional>
#include <memory>

class StatusMenu;
class ZephControl;

// The model of the main window's root view: it wires the tab bar to the page area, owns the
// status item while the user is signed in, and chooses the tab on sign-in (the first sign-in of
// an account lands on the page of its A/B test group), on sign-out and when a connection
// attempt starts. Main queue only.
//
// The first-login flag of an account is read (and so spent) here only, on the sign-in or, when
// the root view first appears after a sign-in it did not see, then; pages never read it.
class AppMainModel {
public:
    using Tab = AppMainTab;
    // Makes the VPN facade for a new status item; may answer nothing (no engine yet).
    using ZephFactory = std::function<std::shared_ptr<ZephControl>()>;

    // `unseenCount` (the notification store's live number) must outlive the model.
    AppMainModel(platform::Observable<std::int64_t>& unseenCount, ZephFactory makeZeph);
    ~AppMainModel();
    AppMainModel(const AppMainModel&) = delete;
    AppMainModel& operator=(const AppMainModel&) = delete;

    // Shows a page of the page area; set by the view.
    std::function<void(Tab)> showPage;

    // The tab bar; its choices come here.
    TabsModel& tabs() { return tabs_; }
    // The status item, while there is one.
    StatusMenu* statusMenu() const { return statusMenu_.get(); }

    // The root view appeared: the status item when there is none, and the landing of a first
    // sign-in not handled yet.
    void viewDidAppear();
    void loginChanged(bool loggedIn);
    // Connecting brings the dashboard forward.
    void zephStateDidChange(ZephConnectionState state);

private:
    void didSelectTab(Tab tab);
    void createStatusMenuIfNeeded();
    // When the signed-in account's first login is unspent: its group's tab and the activation
    // event. Answers whether it was the first login.
    bool landFirstLogin();

    ZephFactory makeZeph_;
    TabsModel tabs_;
    std::unique_ptr<StatusMenu> statusMenu_;
    MainQueueObservers observers_;
};
