#pragma once

#include <string>

// The web pages the application opens in the browser. rawValue gives a page's full address.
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

// The complete, absolute address of a page.
std::string rawValue(AppLink link);

// The host name of the product's web site ("www.velmora.com").
std::string productWebHostName();
