/*
 * Switches the window between the sign-in, main and update tabs and carries out a change of VPN
 * account. Tabs follow the start-up model in two ways: showStartupStatus asks it for the status
 * when the view is shown or an update is put off, and initialModelStatusChanged receives later
 * changes through ModelDelegate. Both end in selectTab, which also builds the main screen on first
 * use. An account switch runs from presentSwitchAccount through accountSelected, which fetches the
 * password, to completeAccountSwitch, which stores it and tells the rest of the application.
 */
#include "app/account/screens/InitialViewController.h"

#include "app/account/ProfileModel.h"
#include "app/account/SwitchAccountModel.h"
#include "app/account/screens/AccountSheet.h"
#include "app/account/screens/LoginViewController.h"
#include "app/account/screens/ScreenParts.h"
#include "app/account/screens/SwitchAccountViewController.h"
#include "app/cloud/UpdateScreen.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/SettingsOfAnotherUser.h"
#include "app/core/screens/StackedPages.h"
#include "app/ui/settings/CatalogueAccountAlerts.h"

#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

std::string localized(const char* key) {
    return Localization::localizedString(key);
}

} // namespace

// Hands the model's status changes to the screen while it exists.
class InitialViewController::ModelDelegate : public InitialModel::Delegate {
public:
    // The pointer clears itself when the view is destroyed, so a status that comes later is
    // dropped.
    explicit ModelDelegate(InitialViewController* view) : view_(view) {}
    void initialModelStatusChanged(const InitialModel::Status& status) override {
        if (view_)
            view_->initialModelStatusChanged(status);
    }
    void miniaturizeWindow() override {
        if (view_ && view_->window())
            view_->window()->showMinimized();
    }

private:
    QPointer<InitialViewController> view_;
};

InitialViewController::InitialViewController(QWidget* parent)
    : QWidget(parent), tabs_(new QStackedWidget), login_(new LoginViewController) {
    setObjectName(QStringLiteral("initialView"));
    model_ = InitialModel::create({.appPreferences = AppPreferences(),
                                   .user = User(),
                                   .zeph = makeFacade(),
                                   .zephBPC = makeCountryLookup(),
                                   .preference = PreservedPreferences(),
                                   .networkingManager = accountServer(),
                                   .alerts = std::make_shared<CatalogueAccountAlerts>()});
    tabs_->setObjectName(QStringLiteral("initialTabsStackedWidget"));
    tabs_->addWidget(login_);
    // Two empty pages hold positions 1 and 2, so that the Tab values are valid stack indexes
    // before the real screens are set.
    tabs_->addWidget(new QWidget);
    tabs_->addWidget(new QWidget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    // Connected after the pages are added: the first page added to an empty stack becomes current,
    // and that change is not passed on as tabSelected.
    connect(tabs_, &QStackedWidget::currentChanged, this, &InitialViewController::tabSelected);
    // The window asks for the room of the screen it shows (the sign-in form is taller than the
    // main screen's tab bar at scale 2).
    StackedPages::sizeToCurrentPage(*static_cast<QStackedLayout*>(tabs_->layout()));

    // As the view loads: the observers, then the model's delegate.
    observers_.push_back(screenparts::observeOnMain(UpdateScreen::remindMeLaterClickedNotification,
                                                    this,
                                                    &InitialViewController::showStartupStatus));
    observers_.push_back(screenparts::observeOnMain(showVPNAccountsNotification, this,
                                                    &InitialViewController::presentSwitchAccount));
    // Set last, because a status can switch tabs at once and needs the pages in place.
    delegate_ = std::make_shared<ModelDelegate>(this);
    model_->setDelegate(delegate_);
}

InitialViewController::~InitialViewController() = default;

// Replaces the page at an index and deletes the old one. It is used for the main and update tabs
// only; login_ points at the page of tab 0, so replacing that one here would leave the pointer
// dangling.
void InitialViewController::placeScreen(int tab, QWidget* screen) {
    // Fetched before the insertion, which moves it up by one. Replacing tab 1 puts the new page at
    // 1, the old at 2 and the update page at 3; the removal brings the update page back to 2.
    QWidget* old = tabs_->widget(tab);
    const bool selected = tabs_->currentIndex() == tab;
    tabs_->insertWidget(tab, screen);
    tabs_->removeWidget(old);
    // removeWidget only takes the page out of the stack, so it has to be deleted separately.
    delete old;
    // Removing the current page makes the stack choose another one, so the selection is put back
    // on the new page.
    if (selected)
        tabs_->setCurrentIndex(tab);
    StackedPages::fit(*static_cast<QStackedLayout*>(tabs_->layout()));
}

void InitialViewController::setMainScreen(std::function<QWidget*()> make) {
    makeMainScreen_ = std::move(make);
    // If the main tab is already showing, no later selection may come to build the screen, so it
    // is built now.
    if (selectedTab() == MainTab)
        selectTab(MainTab);
}

void InitialViewController::setUpdateScreen(QWidget* screen, UpdateScreen* update) {
    placeScreen(UpdateTab, screen);
    updateController_ = update;
}

int InitialViewController::selectedTab() const {
    return tabs_->currentIndex();
}

void InitialViewController::selectTab(int index) {
    // The maker is cleared before it runs, so the screen is built once even if building it selects
    // the main tab again. Later selections keep the existing page until setMainScreen is called
    // again.
    if (index == MainTab && makeMainScreen_)
        placeScreen(MainTab, std::exchange(makeMainScreen_, nullptr)());
    tabs_->setCurrentIndex(index);
    // The tab's own appearance runs when it becomes current in a shown window.
}

// This runs on each show event, not just the first, so the data store check and the start-up
// status are repeated when the view is shown again.
void InitialViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewWillAppear();
}

void InitialViewController::viewWillAppear() {
    if (model_->checkDataStoreVersion())
        Alert().showDataStoreUpgraded();
    // Once the window is shown and placed, so the alert opens over it.
    MainQueue::executor()->post(&SettingsOfAnotherUser::tellOnce);
    showStartupStatus();
}

void InitialViewController::showStartupStatus() {
    using Kind = InitialModel::Status::Kind;
    // The status is asked for anew, which is also how the update tab is left after "remind me
    // later": the answer leads to the main or the sign-in tab, unless an update is forced.
    const InitialModel::Status status = model_->startupStatus();
    switch (status.kind) {
    case Kind::LoggedIn:
        selectTab(MainTab);
        break;
    case Kind::ForceUpdateAvailable:
        // The update fields are filled before the tab is selected, so the screen appears with the
        // right version and note.
        if (updateController_) {
            updateController_->setForceUpdate(true);
            updateController_->setAvailableVersion(status.version);
            updateController_->setReleaseNote(status.releaseNote);
        }
        selectTab(UpdateTab);
        break;
    default:
        selectTab(LoginTab);
        break;
    }
}

void InitialViewController::initialModelStatusChanged(const InitialModel::Status& status) {
    using Kind = InitialModel::Status::Kind;
    // While the update tab is current, a status only closes an attached sheet. A sign-in or
    // sign-out reported meanwhile does not move the user away; the next showStartupStatus picks it
    // up.
    if (selectedTab() == UpdateTab) {
        Alert::dismissAttachedSheet();
        return;
    }
    // Closes any attached sheet first, so that it does not stay over the update tab. The lambda
    // holds status by reference, which is fine only because it is called before this method
    // returns.
    auto offerUpdate = [this, &status](bool forced) {
        Alert::dismissAttachedSheet();
        if (updateController_) {
            updateController_->setForceUpdate(forced);
            updateController_->setAvailableVersion(status.version);
            updateController_->setReleaseNote(status.releaseNote);
        }
        selectTab(UpdateTab);
    };
    switch (status.kind) {
    case Kind::UpdateAvailable:
        offerUpdate(false);
        break;
    case Kind::ForceUpdateAvailable:
        offerUpdate(true);
        break;
    case Kind::LoggedIn:
        selectTab(MainTab);
        break;
    case Kind::LoggedOut:
        selectTab(LoginTab);
        break;
    case Kind::AppUptoDate:
        Alert::dismissAttachedSheet();
        Alert().showMessage(localized("update.upto-date.alert.title"),
                            localized("update.upto-date.alert.message"));
        break;
    // Here the tab stays as it is and the user gets just a message, unlike the forced update
    // above, which switches to the update tab.
    case Kind::ForceUpdateAvailableAndConnected:
        Alert::dismissAttachedSheet();
        Alert().showMessage(localized("update.available.alert.title"),
                            localized("update.available.alert.message"));
        break;
    case Kind::UpdateCheckFailed:
        Alert::dismissAttachedSheet();
        Alert().showMessage(localized("update.check.failed.alert.title"),
                            localized("update.check.failed.alert.message"));
        break;
    }
}

void InitialViewController::presentSwitchAccount() {
    // Accounts cannot be switched under a running or starting connection, so the user gets a
    // message instead of the list.
    if (model_->isConnectedOrConnecting()) {
        Alert().showMessage(localized("vpn.connected"), localized("vpn.already-connected"));
        return;
    }
    auto* switcher = new SwitchAccountViewController;
    switcher->delegate = this;
    // The sheet's layout takes ownership of the switcher, so the raw pointer in the cancel path
    // stays valid as long as the sheet can call it. The choice itself comes back through
    // accountSelected.
    presentSheet(this, switcher, {}, [switcher] { switcher->cancel(); });
}

// Builds a separate model on each call, so callers must not expect one to remember what another
// was told.
std::shared_ptr<LoginModel> InitialViewController::newLoginModel() const {
    return makeLoginModel(accountServer(), User(), ErrorSender(), EventTracker(),
                          PreservedPreferences(), makeFacade());
}

void InitialViewController::accountSelected(const VPNAccount& account) {
    const auto loginModel = newLoginModel();
    // A signed-in user always has a uuid; without one the fetch is refused by the server and
    // reported like any failure.
    const std::string uuid = User().uuid().value_or("");
    QPointer<InitialViewController> self(this);
    loginModel->fetchVpnPassword(
        account.username, uuid,
        loginModel->trackAccountPasswordResult(
            account, [self, account, loginModel](LoginModel::PasswordResult result) {
                if (self)
                    self->completeAccountSwitch(result, account);
            }));
}

void InitialViewController::completeAccountSwitch(const LoginModel::PasswordResult& result,
                                                  const VPNAccount& account) {
    // Nothing has been stored at this point, so a failure leaves the current account untouched. An
    // error with an empty message gets the general text instead.
    if (const auto* error = std::get_if<LoginError>(&result)) {
        // Every failure says so; the current account stays.
        Alert().showCritical(localized("alert.title.error"),
                             error->message().empty() ? localized("login.fetch.password.failed")
                                                      : error->message());
        return;
    }
    const std::string& password = std::get<std::string>(result);
    // The credentials are stored before the account is applied, and the notices below go out after
    // both, so that observers reading the account find the new one.
    newLoginModel()->storeVpnCredentials(account.username, password);
    newLoginModel()->applySwitchedAccount(account);
    std::make_shared<ProfileModel>(accountServer(), User(), EventTracker(), PreservedPreferences())
        ->fetchProfile([](const auto&) {});
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(vpnAccountDidChangeNotification);
    center.post(PreservedPreferences::preferencesRefreshedNotification);
}
