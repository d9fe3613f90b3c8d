/*
 * Adapts a plain callback to the delegate interface that the picker's controller calls. A choice
 * goes from the table row through the controller and the forwarder to the callback; a picker
 * dismissed without a choice never calls it.
 */
#include "app/locations/screens/SettingsLocationPicker.h"

#include "app/locations/SettingsLocationSelectionDelegate.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/SettingsLocationViewController.h"

namespace {

// Hands the choice on; lives as long as the picker it belongs to.
class ChoiceForwarder : public QObject, public SettingsLocationSelectionDelegate {
public:
    ChoiceForwarder(std::function<void(ZephBPC::ServerPtr)> choose, QObject* parent)
        : QObject(parent), choose_(std::move(choose)) {}
    void setAutoConnectLocation(ZephBPC::ServerPtr server) override {
        // Calling an empty std::function would throw, so without a callback the choice is dropped.
        if (choose_)
            choose_(std::move(server));
    }

private:
    std::function<void(ZephBPC::ServerPtr)> choose_;
};

} // namespace

void openSettingsLocationPicker(QWidget* window, std::shared_ptr<ZephBPC> zephBPC,
                                std::function<void(ZephBPC::ServerPtr)> choose) {
    auto* picker = new SettingsLocationViewController(SettingsLocationModel{std::move(zephBPC)},
                                                      window);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->delegate = new ChoiceForwarder(std::move(choose), picker);
    // open() returns at once and the choice arrives later from the event loop, so the picker
    // cannot live on this stack.
    picker->open();
}
