#pragma once

#include "platform/error/Error.h"

#include <any>
#include <string>
#include <vector>

// What an alert shows of an error: its description (the title), its recovery suggestion (the
// message) and its recovery options (the buttons, in order), and the recovery attempter entry of
// its user info, which the error alert reads when the first button is pressed (a list of texts
// whose first one is a web address to open).
struct ErrorPresentation {
    std::string localizedDescription;
    std::string localizedRecoverySuggestion;
    std::vector<std::string> localizedRecoveryOptions;
    std::any recoveryAttempter;

    // An error value: its message as the description (the generic "The operation couldn’t be
    // completed. (<domain> error <code>.)" when it has none), no suggestion and no options.
    static ErrorPresentation of(const platform::Error& error);
};
