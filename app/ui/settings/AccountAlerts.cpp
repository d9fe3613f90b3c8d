/*
 * Adapts the AccountAlerts interface to AccountAlert. Each call builds a temporary AccountAlert
 * and passes its arguments on, so no alert state carries over from one presentation to the next.
 */
#include "app/ui/settings/AccountAlerts.h"

namespace {

class CatalogueAccountAlerts final : public AccountAlerts {
public:
    void showAccountExpired(User user, PreservedPreferences preference, AccountAlert::Source source,
                            EventTracker eventTracker) override {
        AccountAlert().showAccountExpired(user, preference, source, std::move(eventTracker));
    }
    void showAccountDisabled(PreservedPreferences preference) override {
        AccountAlert().showAccountDisabled(preference);
    }
    void showGracePeriod(const std::string& paymentGateway, const std::string& via) override {
        AccountAlert().showGracePeriod(paymentGateway, via);
    }
};

} // namespace

std::shared_ptr<AccountAlerts> AccountAlerts::catalogue() {
    // Built on the first call and then shared by every caller; sharing works because the object
    // has no fields.
    static const auto alerts = std::make_shared<CatalogueAccountAlerts>();
    return alerts;
}
