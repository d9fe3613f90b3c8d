#pragma once

#include "app/account/SetupDevicesModel.h"
#include "platform/observable/Observable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The model of the set-up-other-devices page: the download links of the product's other
// platforms, fetched from the account server each time the page appears, one request at a time.
// A failure shows its message and keeps the list shown before. Main queue only.
class SetupDevicesControllerModel
    : public std::enable_shared_from_this<SetupDevicesControllerModel> {
public:
    using Device = SetupDevicesModel::Devices::Device;

    // Over the shared client when none is given.
    static std::shared_ptr<SetupDevicesControllerModel>
    create(std::shared_ptr<Networking> networking = nullptr);

    platform::Observable<bool> loading{false};
    platform::Observable<std::optional<std::string>> errorMessage;
    platform::Observable<std::optional<std::vector<Device>>> content;

    // The page appeared.
    void viewDidAppear() { loadDevices(); }
    // Fetches the list, unless a fetch is running.
    void loadDevices();

private:
    struct CreateKey {};

public:
    SetupDevicesControllerModel(std::shared_ptr<Networking> networking, CreateKey);

private:
    SetupDevicesModel model_;
};
