#pragma once

#include "app/account/AppServicePresenting.h"

// The app service's questions and windows in the application: the logout question as an alert
// sheet on the first window, and the settings window closed at logout.
class QtAppServicePresenter final : public AppServicePresenting {
public:
    void closePreferencesWindows() override;
    // Without a window to ask on, the answer is "log out" (the user asked to).
    void askLogout(const LogoutQuestion& question, std::function<void(int)> answer) override;
};
