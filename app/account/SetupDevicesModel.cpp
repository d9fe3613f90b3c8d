/*
 * Fetches the list of platforms the service can be set up on and decides which of their links a
 * row may open. The reply is decoded into Devices, and the caller receives just the list inside it
 * or the error.
 */
#include "app/account/SetupDevicesModel.h"

#include "app/core/StringHelpers.h"
#include "platform/json/Json.h"

namespace pjson = platform::json;

const std::array<std::string_view, 1>& SetupDevicesModel::Devices::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"setup_devices"};
    return keys;
}

void from_json(const platform::json::Json& json, SetupDevicesModel::Devices& devices) {
    const auto& list = pjson::requireObjectArray(json, "setup_devices");
    // Decoding into an object that already holds entries replaces them instead of adding to them.
    devices.devices.clear();
    for (const auto& entry : list) {
        // The values fill Device by position and are all strings, so a changed order here or in
        // the struct would still compile but mix up the fields.
        devices.devices.push_back({pjson::getString(entry, "url"), pjson::getString(entry, "title"),
                                   pjson::getString(entry, "dark_x2"),
                                   pjson::getString(entry, "light_x2")});
    }
}

void to_json(platform::json::Json& json, const SetupDevicesModel::Devices& devices) {
    json = {{"setup_devices", platform::json::Json::array()}};
    for (const auto& device : devices.devices)
        json["setup_devices"].push_back({{"url", device.urlString},
                                         {"title", device.name},
                                         {"dark_x2", device.imageDataDark},
                                         {"light_x2", device.imageDataLight}});
}

SetupDevicesModel::SetupDevicesModel(std::shared_ptr<Networking> networking)
    : networking_(std::move(networking)) {}

void SetupDevicesModel::fetchDevices(Completion completion) const {
    networking_->request<Devices>(
        networking_->makeURL(Endpoint::setupOtherDevices, textParameters(commonParameters())),
        Endpoint::setupOtherDevices, platform::HttpMethod::Get, std::nullopt,
        [completion = std::move(completion)](platform::objectstore::Result<Devices> result) {
            if (result.ok())
                completion(std::move(result.value().devices));
            else
                completion(result.error());
        });
}

std::optional<std::string> SetupDevicesModel::openableURL(const Devices::Device& device) {
    const std::string& link = device.urlString;
    if (!isValidURL(link) || asciiLowercased(link.substr(0, 8)) != "https://")
        return std::nullopt;
    return link;
}
