#pragma once

#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RawText.h"
#include "app/core/User.h"

#include <array>
#include <string>
#include <string_view>

// Where an account-expired alert comes from, written as its analytics "via"; `login` keeps the
// third button from opening the account switcher (AccountAlert::Source).
enum class AccountAlertSource { connect = 0, login = 1, appLaunch = 2, profile = 3 };

template <> struct RawTexts<AccountAlertSource> {
    static constexpr std::array<std::string_view, 4> values = {"connect", "login", "app launch",
                                                               "profile"};
};

// The account alerts that the start-up model shows: account expired, account disabled and grace
// period. The program gives the model the catalogue's (CatalogueAccountAlerts, app/ui/settings);
// tests of the model use a recording fake.
class AccountAlerts {
public:
    virtual ~AccountAlerts() = default;
    virtual void showAccountExpired(User user, PreservedPreferences preference,
                                    AccountAlertSource source, EventTracker eventTracker) = 0;
    virtual void showAccountDisabled(PreservedPreferences preference) = 0;
    virtual void showGracePeriod(const std::string& paymentGateway, const std::string& via) = 0;
};
