/*
 * Loads the device list one request at a time and publishes the outcome through `content`,
 * `errorMessage` and `loading`. The object must be owned by a shared pointer, as create() ensures,
 * for the weak reference in loadDevices() to work.
 */
#include "app/cloud/SetupDevicesControllerModel.h"

#include "app/core/Localization.h"

std::shared_ptr<SetupDevicesControllerModel>
SetupDevicesControllerModel::create(std::shared_ptr<Networking> networking) {
    if (!networking)
        networking = Networking::shared().shared_from_this();
    return std::make_shared<SetupDevicesControllerModel>(std::move(networking), CreateKey{});
}

SetupDevicesControllerModel::SetupDevicesControllerModel(std::shared_ptr<Networking> networking,
                                                         CreateKey)
    : model_(std::move(networking)) {}

void SetupDevicesControllerModel::loadDevices() {
    if (loading.get())
        return;
    loading = true;
    errorMessage = std::nullopt;
    // The weak reference lets the model go away during the request; its result is then dropped.
    model_.fetchDevices(
        [weak = weak_from_this()](platform::objectstore::Result<std::vector<Device>> result) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (result.ok()) {
                self->content = std::move(result.value());
            } else {
                // A failure leaves the earlier `content` in place. An empty message is replaced by
                // the localized general one.
                const std::string& message = result.error().message;
                self->errorMessage =
                    message.empty() ? Localization::localizedString("api.unknown.error.message")
                                    : message;
            }
            // Cleared last, once the outcome is in place; until then further calls return early.
            self->loading = false;
        });
}
