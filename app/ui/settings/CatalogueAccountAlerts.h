#pragma once

#include "app/account/AccountAlerts.h"

// The start-up model's account alerts, each a new AccountAlert on the first window.
class CatalogueAccountAlerts final : public AccountAlerts {
public:
    void showAccountExpired(User user, PreservedPreferences preference, AccountAlertSource source,
                            EventTracker eventTracker) override;
    void showAccountDisabled(PreservedPreferences preference) override;
    void showGracePeriod(const std::string& paymentGateway, const std::string& via) override;
};
