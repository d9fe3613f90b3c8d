/*
 * Keeps the row's object type-erased and casts it back to a Device at each use, so with an object
 * of another type both the icon refresh and the click do nothing. Hover events change the
 * highlight flag and the card colour together.
 */
#include "app/ui/main/SetupDevicesRowModel.h"

#include "app/core/LinkDecoration.h"
#include "app/core/Workspace.h"
#include "app/ui/main/Appearance.h"

void SetupDevicesRowModel::setObjectValue(std::any value) {
    objectValue_ = std::move(value);
    refreshIcon();
}

void SetupDevicesRowModel::refreshIcon() {
    const auto* device = std::any_cast<Device>(&objectValue_);
    if (!device)
        return;
    iconData.set(platform::crypto::base64DecodeStrict(isDarkAppearance() ? device->imageDataDark
                                                                          : device->imageDataLight));
}

void SetupDevicesRowModel::mouseEntered() {
    hovered.set(true);
    backgroundColor.set(themeColorName::CardTint);
}

void SetupDevicesRowModel::mouseExited() {
    hovered.set(false);
    backgroundColor.set(themeColorName::Card);
}

void SetupDevicesRowModel::openURLClicked() const {
    const auto* device = std::any_cast<Device>(&objectValue_);
    if (!device)
        return;
    // The address passes two optional steps, the check for an openable URL and then the link
    // parameters; if either yields nothing, no page opens.
    const auto address = SetupDevicesModel::openableURL(*device);
    if (!address)
        return;
    if (const auto decorated = appendLinkParameters(*address))
        Workspace::shared()->openURL(*decorated);
}
