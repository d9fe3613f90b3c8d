#pragma once

#include "app/core/Localization.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// How an alert presents itself; the numbers are the stored styles.
enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

// The answers of an alert: its first, second and third button, and the answer of a sheet ended
// from outside (Alert::dismissAttachedSheet), which matches no button.
namespace AlertResponse {
inline constexpr int firstButton = 1000;
inline constexpr int secondButton = 1001;
inline constexpr int thirdButton = 1002;
inline constexpr int stop = -1000;
} // namespace AlertResponse

// A view shown below an alert's texts. Screens derive from it to carry a widget; model code
// only passes it on.
class AlertAccessory {
public:
    virtual ~AlertAccessory() = default;
};

// Everything an alert shows: title, message (none when empty), style, buttons in order and an
// optional accessory view. With no button added, the alert shows the one default button ("ok").
struct AlertContent {
    std::string messageText;
    std::string informativeText;
    AlertStyle alertStyle = AlertStyle::Warning;
    std::vector<std::string> buttons;
    std::shared_ptr<AlertAccessory> accessoryView;
    // The answer of an alert closed without a button (Escape, the window's close button), when
    // its builder sets one: AlertResponse::stop for an alert none of whose buttons is a way out
    // (each one does something), so that closing it chooses none of them.
    std::optional<int> cancelResponse;

    // The string-table key of the default button's title.
    static constexpr const char* defaultButtonKey = "ok";

    void addButtonWithTitle(std::string title) { buttons.push_back(std::move(title)); }
    // The buttons the alert shows: the added ones, or the default button alone.
    std::vector<std::string> shownButtons() const {
        return buttons.empty()
                   ? std::vector<std::string>{Localization::localizedString(defaultButtonKey)}
                   : buttons;
    }
    // How an alert closed without a button answers: cancelResponse when set; else the only
    // button of an alert with one, or the second button of several, which in every alert of
    // the catalogue is its way out ("Cancel", "Not Now", "Later", "No", "OK" beside an action).
    int escapeResponse() const {
        if (cancelResponse)
            return *cancelResponse;
        return shownButtons().size() == 1 ? AlertResponse::firstButton
                                          : AlertResponse::secondButton;
    }
};
