#pragma once

#include "app/account/SetupDevicesModel.h"
#include "app/core/themeColorName.h"
#include "platform/crypto/Crypto.h"
#include "platform/observable/Observable.h"

#include <any>
#include <optional>

// The model of one row of the set-up-devices page: the device's icon in the variant of the
// current appearance, the hover highlight of its card, and opening the device's page with the
// application's link parameters.
class SetupDevicesRowModel {
public:
    using Device = SetupDevicesModel::Devices::Device;

    // The row's object: a Device refreshes the icon; anything else leaves the icon as it is.
    void setObjectValue(std::any value);
    const std::any& objectValue() const { return objectValue_; }

    // The bytes of the icon's image file for the current appearance (the dark variant in the
    // dark appearance); nothing when its text is not valid Base64, and the row then shows a
    // placeholder.
    platform::Observable<std::optional<platform::crypto::Bytes>> iconData;
    platform::Observable<bool> hovered{false};
    // The card's fill: "Card", "CardTint" while the pointer is over the row.
    platform::Observable<themeColorName> backgroundColor{themeColorName::Card};

    // Picks the icon for the current appearance again (the appearance changed).
    void refreshIcon();
    void mouseEntered();
    void mouseExited();
    // Opens the device's page, decorated with the link parameters, when its address is one
    // https link and nothing else.
    void openURLClicked() const;

private:
    std::any objectValue_;
};
