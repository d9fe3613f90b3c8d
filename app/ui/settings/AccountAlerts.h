#pragma once

#include <optional>
#include <string>

// The account alerts of the alert catalogue that the start-up model shows: account expired,
// account disabled and grace period, each as a sheet on the first window. The alert catalogue
// implements it; tests use a recording fake.
class AccountAlerts {
public:
    // Where an expired-account alert comes from, as its analytics report it.
    enum class Origin { Connect = 0, Login = 1, AppLaunch = 2, Profile = 3 };

    virtual ~AccountAlerts() = default;
    virtual void showAccountExpired(Origin origin) = 0;
    virtual void showAccountDisabled() = 0;
    virtual void showGracePeriod(const std::optional<std::string>& paymentGateway,
                                 const std::string& origin) = 0;
};
