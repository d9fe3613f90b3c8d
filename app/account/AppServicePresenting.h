#pragma once

#include <functional>
#include <string>

// The question a logout asks while the VPN is live: the texts are localised already.
struct LogoutQuestion {
    std::string title;
    std::string message;
    std::string primaryButton;   // answers 1000: log out
    std::string secondaryButton; // answers 1001: stay signed in
};

// What the app service asks of the user interface: closing the settings windows, and asking the
// logout question as a sheet on the first window. The application's window layer implements it;
// tests use a recording fake.
class AppServicePresenting {
public:
    virtual ~AppServicePresenting() = default;
    virtual void closePreferencesWindows() = 0;
    // `answer` gets the modal response of the button pressed (1000 for the first).
    virtual void askLogout(const LogoutQuestion& question, std::function<void(int)> answer) = 0;
};
