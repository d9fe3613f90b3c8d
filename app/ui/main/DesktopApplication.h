#pragma once

#include <memory>

// The running application as the desktop sees it: hiding and showing its windows, its entry in
// the task bar, bringing it to the front and quitting. The program installs the desktop's; until
// then (and in tests) one that does nothing serves. Main queue only.
class DesktopApplication {
public:
    // Regular: the application has an entry in the task bar (the dock); accessory: it lives in
    // the status area only.
    enum class ActivationPolicy { Regular, Accessory };

    virtual ~DesktopApplication() = default;

    // Hides every window of the application; activate() shows them again.
    virtual void hide() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // About the application's first window; false when there is none.
    virtual bool firstWindowIsMiniaturized() const = 0;
    // Shown and not minimised: what it shows can be seen.
    virtual bool firstWindowIsVisible() const = 0;
    virtual void deminiaturizeFirstWindow() = 0;
    // Shows the hidden windows and brings the application to the front.
    virtual void activate() = 0;
    // Asks the application to quit; the quit decision may still keep it running.
    virtual void terminate() = 0;

    static std::shared_ptr<DesktopApplication> shared();
    // nullptr goes back to one that does nothing.
    static void install(std::shared_ptr<DesktopApplication> application);
};
