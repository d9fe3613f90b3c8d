#pragma once

#include <memory>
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
// optional accessory view. With no button added, the alert shows the one default button "OK".
struct AlertContent {
    std::string messageText;
    std::string informativeText;
    AlertStyle alertStyle = AlertStyle::Warning;
    std::vector<std::string> buttons;
    std::shared_ptr<AlertAccessory> accessoryView;

    static constexpr const char* defaultButtonTitle = "OK";

    void addButtonWithTitle(std::string title) { buttons.push_back(std::move(title)); }
    // The buttons the alert shows: the added ones, or the default button alone.
    std::vector<std::string> shownButtons() const {
        return buttons.empty() ? std::vector<std::string>{defaultButtonTitle} : buttons;
    }
};
