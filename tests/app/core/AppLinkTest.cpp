/*
 * Pins the address of each application link and the one handed to a browser. The fixture swaps the
 * main bundle for one with made-up hosts, so an address that ignores the Info values shows up as a
 * mismatch.
 */
#include "app/core/AppLink.h"
#include "platform/bundle/Bundle.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A bundle whose Info values name other hosts, so the table shows where each part comes from.
class AppLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the built Info values and replaces only those that links are made of, so
        // other lookups still find their entries. The resource directories are taken from the
        // current main bundle before it is replaced.
        auto info = platform::Bundle::builtInfoDictionary();
        info["Product Web Host"] = std::string("web.example.org");
        info["Store Web Host"] = std::string("store.example.org");
        info["Store Application Host"] = std::string("apps.example.org");
        info["Store Purchase Host"] = std::string("buy.example.org");
        info["Store Identifier"] = std::string("42");
        info["Subscriptions Page URL"] = std::string("https://web.example.org/account/plan");
        platform::Bundle::setMainForTesting(
            std::make_shared<platform::Bundle>(info, platform::Bundle::main()->resourceDirs()));
    }
    // Takes the test bundle away, so that later tests do not see these hosts.
    void TearDown() override { platform::Bundle::setMainForTesting(nullptr); }
};

TEST_F(AppLinkTest, EveryPageHasItsAddressFromTheInfoValues) {
    const std::string web = "https://web.example.org/applinks/";
    // Most pages hang off the web host. The review page is built from the store host and
    // identifier 42, and the two subscription pages use the application and purchase hosts.
    const std::vector<std::pair<AppLink, std::string>> table = {
        {AppLink::liveChat, web + "livechat"},
        {AppLink::order, web + "order"},
        {AppLink::forgotPassword, web + "forgotpassword"},
        {AppLink::autoLogin, web + "autologin"},
        {AppLink::feedback, web + "feedback"},
        {AppLink::terms, web + "term.php"},
        {AppLink::privacyPolicy, web + "privacy-policy.php"},
        {AppLink::ideas, web + "ideas"},
        {AppLink::supportCenter, web + "support-center"},
        {AppLink::aboutUs, web + "about-us"},
        {AppLink::faq, web + "frequently-asked-questions"},
        {AppLink::writeReview, "https://store.example.org/app/id42?action=write-review"},
        {AppLink::subscriptions, "itms-apps://apps.example.org/account/subscriptions"},
        {AppLink::manageSubscriptions,
         "https://buy.example.org/WebObjects/MZFinance.woa/wa/manageSubscriptions"},
        {AppLink::trustpilot, web + "trustpilot"},
        {AppLink::renew, web + "renew"},
        {AppLink::home, web + "home"},
        {AppLink::migrate, web + "migrate"},
        {AppLink::tickets, web + "tickets"},
        {AppLink::ticketDetails, web + "ticketdetails"},
        {AppLink::invite, web + "invite"},
        {AppLink::addons, web + "addons"},
        {AppLink::portForwarding, web + "portforwarding"},
        {AppLink::getPortForwardingAddon, web + "get-port-forwarding-addon"},
        {AppLink::dedicatedIpAddonDetails, web + "addon-details?addon=dedicated-ip"},
        {AppLink::portForwardingAddonDetails, web + "addon-details?addon=port-forwarding"},
        {AppLink::updatePaymentInfo, web + "update-payment-info"},
    };
    // A new link must get a row here. It stops the test at once, as the loop relies on a complete
    // table.
    ASSERT_EQ(table.size(), std::size_t(appLinkCount));
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Rows follow the numeric order of the links from 0. Together with the size check this
        // means no link is skipped or listed twice.
        EXPECT_EQ(static_cast<int>(table[i].first), static_cast<int>(i));
        EXPECT_EQ(rawValue(table[i].first), table[i].second);
        distinct.insert(rawValue(table[i].first));
    }
    EXPECT_EQ(distinct.size(), table.size());
}

TEST_F(AppLinkTest, TheStoresOwnSchemeOpensTheProductsHttpsPageInstead) {
    // The itms-apps address is replaced by the subscriptions page from the Info values. The other
    // two are https already and come back unchanged.
    EXPECT_EQ(browserAddress(AppLink::subscriptions), "https://web.example.org/account/plan");
    EXPECT_EQ(browserAddress(AppLink::writeReview), rawValue(AppLink::writeReview));
    EXPECT_EQ(browserAddress(AppLink::home), rawValue(AppLink::home));
}

} // namespace
