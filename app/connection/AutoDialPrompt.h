#pragma once

#include <memory>

// The main window's kill-switch countdown prompt: shown when a dial failed while the kill
// switch's firewall is on; its countdown ends in a reconnect. The main window installs it;
// until then nothing is shown.
class AutoDialPrompt {
public:
    virtual ~AutoDialPrompt() = default;

    // Called on the main executor with whether a firewall is active; shows the countdown when
    // true and does nothing when false.
    virtual void show(bool firewallEnabled) = 0;

    static std::shared_ptr<AutoDialPrompt> installed();
    // nullptr removes the prompt.
    static void install(std::shared_ptr<AutoDialPrompt> prompt);
};
