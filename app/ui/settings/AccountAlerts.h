#pragma once

#include "app/ui/settings/AccountAlert.h"

#include <memory>
#include <string>

// The account alerts that the start-up model shows: account expired, account disabled and grace
// period, each a new Alert of the catalogue on the first window. Tests of the model use a
// recording fake.
class AccountAlerts {
public:
    virtual ~AccountAlerts() = default;
    virtual void showAccountExpired(User user, PreservedPreferences preference,
                                    AccountAlert::Source source, EventTracker eventTracker) = 0;
    virtual void showAccountDisabled(PreservedPreferences preference) = 0;
    virtual void showGracePeriod(const std::string& paymentGateway, const std::string& via) = 0;

    // The alerts of the catalogue.
    static std::shared_ptr<AccountAlerts> catalogue();
};
