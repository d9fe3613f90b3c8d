/*
 * Turns a page case into the address text that the rest of the application opens. Product pages
 * are joined from the product's web address and a short page path, while the store pages are put
 * together from hosts and an identifier read from the bundle at each call. browserAddress sits on
 * top of rawValue and replaces the one address whose scheme a browser cannot open here. No state
 * is kept, so the functions can be called in any order.
 */
#include "app/core/AppLink.h"

#include "app/core/WebPageAddress.h"
#include "platform/bundle/Bundle.h"

namespace {

std::string info(const char* key) {
    return platform::Bundle::main()->string(key);
}

// The page text is appended as it stands, so it may carry its own query:
// "addon-details?addon=dedicated-ip" ends up as "/applinks/addon-details?addon=dedicated-ip"
// behind the web address.
std::string productPage(const char* page) {
    return WebPageAddress::productWebURL() + "/applinks/" + page;
}

} // namespace

std::string rawValue(AppLink link) {
    switch (link) {
    case AppLink::liveChat:
        return productPage("livechat");
    case AppLink::order:
        return productPage("order");
    case AppLink::forgotPassword:
        return productPage("forgotpassword");
    case AppLink::autoLogin:
        return productPage("autologin");
    case AppLink::feedback:
        return productPage("feedback");
    case AppLink::terms:
        return productPage("term.php");
    case AppLink::privacyPolicy:
        return productPage("privacy-policy.php");
    case AppLink::ideas:
        return productPage("ideas");
    case AppLink::supportCenter:
        return productPage("support-center");
    case AppLink::aboutUs:
        return productPage("about-us");
    case AppLink::faq:
        return productPage("frequently-asked-questions");
    case AppLink::writeReview:
        return "https://" + info("Store Web Host") + "/app/id" + info("Store Identifier") +
               "?action=write-review";
    case AppLink::subscriptions:
        return "itms-apps://" + info("Store Application Host") + "/account/subscriptions";
    case AppLink::manageSubscriptions:
        return "https://" + info("Store Purchase Host") +
               "/WebObjects/MZFinance.woa/wa/manageSubscriptions";
    case AppLink::trustpilot:
        return productPage("trustpilot");
    case AppLink::renew:
        return productPage("renew");
    case AppLink::home:
        return productPage("home");
    case AppLink::migrate:
        return productPage("migrate");
    case AppLink::tickets:
        return productPage("tickets");
    case AppLink::ticketDetails:
        return productPage("ticketdetails");
    case AppLink::invite:
        return productPage("invite");
    case AppLink::addons:
        return productPage("addons");
    case AppLink::portForwarding:
        return productPage("portforwarding");
    case AppLink::getPortForwardingAddon:
        return productPage("get-port-forwarding-addon");
    case AppLink::dedicatedIpAddonDetails:
        return productPage("addon-details?addon=dedicated-ip");
    case AppLink::portForwardingAddonDetails:
        return productPage("addon-details?addon=port-forwarding");
    case AppLink::updatePaymentInfo:
        return productPage("update-payment-info");
    }
    // Reached only by a value that matches no case, such as a cast integer; the home page is then
    // the answer. With no default label, a compiler can warn when a new case is missing above.
    return productPage("home");
}

std::string browserAddress(AppLink link) {
    if (link == AppLink::subscriptions)
        return info("Subscriptions Page URL");
    return rawValue(link);
}
