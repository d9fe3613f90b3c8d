#pragma once

#include <functional>

// Turns a kill-switch firewall answer into a main-thread callback, for the dashboard. Answers
// from the helper are moved to the main executor before they are handed on.
class HelperComunicator {
public:
    // False: calls the completion with false at once, on the caller's thread, without asking.
    // True: asks whether any firewall is active and calls the completion with the answer on the
    // main executor.
    static void isAnyFirewallEnabled(bool previousSuccess, std::function<void(bool)> completion);
    // The completion of the dashboard's firewall call after a failed dial. False: nothing.
    // True: asks whether any firewall is active and hands the answer to the main window's
    // kill-switch countdown prompt on the main executor.
    static void afterFirewallCall(bool success);
};
