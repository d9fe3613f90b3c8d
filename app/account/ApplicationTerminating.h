#pragma once

#include <memory>

// What the relaunch after a language change asks of the application delegate: its force-quit
// flag (while set, the quit decision ends the application at once, without asking about a live
// VPN connection) and the quit itself. The application delegate installs its own; until then
// the application quits its event loop, which asks nothing. Main thread only.
class ApplicationTerminating {
public:
    virtual ~ApplicationTerminating() = default;

    virtual void setForceQuit(bool forceQuit) = 0;
    // Asks the application to quit; the quit happens once the current event is handled.
    virtual void terminate() = 0;

    // The installed one, else the event-loop quit.
    static std::shared_ptr<ApplicationTerminating> shared();
    // nullptr goes back to the event-loop quit.
    static void install(std::shared_ptr<ApplicationTerminating> application);
};
