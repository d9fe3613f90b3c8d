#pragma once

#include <string>

// The web pages the application opens in the browser. rawValue gives a page's full address.
// The product's pages are below WebPageAddress::productWebURL (the web host, or the run-time
// settings' web address); the store's hosts come from the bundle's Info values "Store Web Host",
// "Store Application Host", "Store Purchase Host" and "Store Identifier".
enum class AppLink {
    liveChat,
    order,
    forgotPassword,
    autoLogin,
    feedback,
    terms,
    privacyPolicy,
    ideas,
    supportCenter,
    aboutUs,
    faq,
    writeReview,
    subscriptions,
    manageSubscriptions,
    trustpilot,
    renew,
    home,
    migrate,
    tickets,
    ticketDetails,
    invite,
    addons,
    portForwarding,
    getPortForwardingAddon,
    dedicatedIpAddonDetails,
    portForwardingAddonDetails,
    updatePaymentInfo
};

inline constexpr int appLinkCount = 27;

// The complete, absolute address of a page.
std::string rawValue(AppLink link);

// The address to open for a page. The store's own scheme ("itms-apps", the subscription list) has
// no handler here: such a page opens the product's https page for the same purpose, the Info
// value "Subscriptions Page URL". Every other page opens its rawValue.
std::string browserAddress(AppLink link);
