/*
 * Ties the status item to the VPN engine: state notifications pick the item's image, and a left
 * click builds entries from the engine's status at that moment and pops them up. The item's
 * callbacks and the menu entries may be run after this object is gone, so they hold a weak
 * reference to alive_ and check it before touching the object. Without a status area statusItem
 * stays null, and clicks and image changes return early.
 */
#include "app/ui/main/StatusMenu.h"

#include "app/core/Localization.h"
#include "app/core/ZephControl.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/StatusMenuModel.h"
#include "app/ui/main/ZephStateNotice.h"

namespace {

// The status menus whose item is in the status area now.
int itemsInStatusArea = 0;

bool isLive(zephsdk::ZephVPNState status) {
    return status == zephsdk::ZephVPNState::connecting ||
           status == zephsdk::ZephVPNState::connected;
}

} // namespace

// The popover's model is given this->zeph because the parameter of the same name has already been
// moved from. That relies on zeph being declared before menuPopover in the class, as members are
// initialised in declaration order.
StatusMenu::StatusMenu(AppPreferences appPreferences, std::shared_ptr<ZephControl> zeph)
    : zeph(std::move(zeph)), appPreferences(std::move(appPreferences)),
      statusItem(StatusBar::system()->statusItem()),
      menuPopover(std::make_shared<StatusMenuModel>(this->zeph)) {
    if (statusItem) {
        statusItem->action = [this, alive = std::weak_ptr<bool>(alive_)](
                                 StatusItem::MouseButton button) {
            if (alive.lock())
                statusMenuClicked(button);
        };
        statusItem->setImage(disconnectedImage);
        ++itemsInStatusArea;
        // Kept apart from statusItem, a public member that may change later, so that the
        // destructor takes back exactly the count added here.
        holdsItem_ = true;
    }
    observers_.add(ZephStateNotice::notificationName, [this](const platform::Notification& n) {
        if (const auto notice = ZephStateNotice::read(n))
            zephStateDidChange(notice->state, notice->errorCode);
    });
}

StatusMenu::~StatusMenu() {
    if (holdsItem_)
        --itemsInStatusArea;
}

bool StatusMenu::anyInStatusArea() {
    return itemsInStatusArea > 0;
}

std::vector<StatusItem::MenuItem> StatusMenu::menuItems() {
    // A missing engine counts as not live, so the first entry then reads as connect.
    const bool live = zeph && isLive(zeph->getCurrentVPNStatus());
    // Each entry acts only while this menu's owner lives.
    auto act = [this, alive = std::weak_ptr<bool>(alive_)](void (StatusMenu::*member)()) {
        return [this, alive, member] {
            if (alive.lock())
                (this->*member)();
        };
    };
    return {
        {Localization::localizedString(live ? "status.menu.disconnect" : "status.menu.connect"),
         "", act(&StatusMenu::toggleConnect)},
        {Localization::localizedString("status.menu.open.app"), "o",
         act(&StatusMenu::makeAppVisible)},
        {Localization::localizedString("status.menu.quit.app"), "q", act(&StatusMenu::quitApp)},
    };
}

void StatusMenu::statusMenuClicked(StatusItem::MouseButton button) {
    if (button != StatusItem::MouseButton::Left || !statusItem)
        return;
    menu = menuItems();
    // The item gets its own copy of the entries, since popUpMenu takes them by value. menuDidClose
    // resets menu before a chosen entry's action runs, so that action must not depend on the
    // vector kept here.
    statusItem->popUpMenu(*menu, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            menuDidClose();
    });
}

void StatusMenu::menuDidClose() {
    menu.reset();
}

void StatusMenu::toggleConnect() {
    // endLiveConnection both acts and answers: true means it has just cancelled or disconnected,
    // and the click must not go on to connect.
    if (!zeph || StatusMenuModel::endLiveConnection(*zeph))
        return;
    if (auto server = appPreferences.recommendedServer()) {
        // Read out first, because server is moved into the call below and the order in which
        // arguments are evaluated is not fixed.
        const auto via = connectVia(server->type);
        zeph->connectToServer(std::move(server), SelectedInterface::Recommended, via,
                              SelectedInterfaceScreen::Topbar, ConnectionInitiatedBy::User, true,
                              [](const std::optional<platform::Error>&) {});
        return;
    }
    StatusMenuModel::smartConnect(*zeph);
}

void StatusMenu::makeAppVisible() {
    const auto application = DesktopApplication::shared();
    if (appPreferences.hideFromDock())
        application->setActivationPolicy(DesktopApplication::ActivationPolicy::Regular);
    if (application->firstWindowIsMiniaturized())
        application->deminiaturizeFirstWindow();
    application->activate();
}

void StatusMenu::quitApp() {
    makeAppVisible();
    DesktopApplication::shared()->terminate();
}

const char* StatusMenu::imageName(ZephConnectionState state,
                                  std::optional<std::int64_t> errorCode) {
    switch (state) {
    case ZephConnectionState::Connected:
    case ZephConnectionState::UnableToAccessInternet:
        return connectedImage;
    case ZephConnectionState::Connecting:
    case ZephConnectionState::Redialing:
    case ZephConnectionState::Disconnecting:
        return connectingImage;
    case ZephConnectionState::DialFailed:
        // With code 5043 this gives nullptr, so zephStateDidChange skips setImage and, say, the
        // connecting image stays. Another code, or no code at all, compares unequal and gives the
        // disconnected image.
        return errorCode == unchangedImageErrorCode ? nullptr : disconnectedImage;
    case ZephConnectionState::Disconnected:
        return disconnectedImage;
    }
    return nullptr;
}

void StatusMenu::zephStateDidChange(ZephConnectionState state,
                                    std::optional<std::int64_t> errorCode) {
    if (!statusItem)
        return;
    if (const char* image = imageName(state, errorCode))
        statusItem->setImage(image);
}
