#pragma once

#include "app/core/Networking.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The other platforms the service can be set up on ("/device/setupotherdevices").
class SetupDevicesModel {
public:
    struct Devices {
        // One platform: the page it links to, its title and its icon for the dark and the light
        // appearance (the bytes of an image file, Base64-encoded). All required texts.
        struct Device {
            std::string urlString;
            std::string name;
            std::string imageDataDark;
            std::string imageDataLight;
            friend bool operator==(const Device&, const Device&) = default;
        };
        std::vector<Device> devices;
        static const std::array<std::string_view, 1>& codingKeys();
    };
    using Completion =
        std::function<void(platform::objectstore::Result<std::vector<Devices::Device>>)>;

    explicit SetupDevicesModel(std::shared_ptr<Networking> networking);

    // GET with the common parameters as the query; the entries in reply order, or the error.
    void fetchDevices(Completion completion) const;

    // The address a row opens: the entry's link when its whole text is one https link; nothing
    // otherwise. The server supplies it, so the row hands it to the workspace, whose allow-list
    // decides whether it opens.
    static std::optional<std::string> openableURL(const Devices::Device& device);

private:
    std::shared_ptr<Networking> networking_;
};

// {"setup_devices": [{"url", "title", "dark_x2", "light_x2"}]}; other members are ignored.
void from_json(const platform::json::Json& json, SetupDevicesModel::Devices& devices);
void to_json(platform::json::Json& json, const SetupDevicesModel::Devices& devices);
