/*
 * Forwards the three account alerts to AccountAlert. Each call uses its own temporary alert, so
 * calls share nothing.
 */
#include "app/ui/settings/CatalogueAccountAlerts.h"

#include "app/ui/settings/AccountAlert.h"

void CatalogueAccountAlerts::showAccountExpired(User user, PreservedPreferences preference,
                                                AccountAlertSource source,
                                                EventTracker eventTracker) {
    // The tracker is moved because this by-value copy is not used again; user and preference are
    // passed as they are.
    AccountAlert().showAccountExpired(user, preference, source, std::move(eventTracker));
}

void CatalogueAccountAlerts::showAccountDisabled(PreservedPreferences preference) {
    AccountAlert().showAccountDisabled(preference);
}

void CatalogueAccountAlerts::showGracePeriod(const std::string& paymentGateway,
                                             const std::string& via) {
    AccountAlert().showGracePeriod(paymentGateway, via);
}
