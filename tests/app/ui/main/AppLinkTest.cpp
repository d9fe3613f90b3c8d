/*
 * Checks that the raw value of each AppLink parses as a URL, that no two are equal, and that a few
 * chosen ones carry the expected path, query or scheme.
 */
#include "app/ui/main/AppLink.h"
#include "app/core/URLComponents.h"

#include <gtest/gtest.h>

#include <set>

TEST(AppLink, EveryPageHasItsOwnAbsoluteAddress) {
    std::set<std::string> addresses;
    // Casting 0 up to updatePaymentInfo needs contiguous enumerators with that one last. The set
    // drops duplicates, so two pages sharing an address would leave fewer than 27 entries.
    for (int i = 0; i <= static_cast<int>(AppLink::updatePaymentInfo); ++i) {
        const std::string address = rawValue(static_cast<AppLink>(i));
        EXPECT_TRUE(URLComponents::parse(address)) << address;
        addresses.insert(address);
    }
    EXPECT_EQ(addresses.size(), 27u);

    EXPECT_EQ(URLComponents::parse(rawValue(AppLink::liveChat))->percentEncodedPath(),
              "/applinks/livechat");
    const auto details = *URLComponents::parse(rawValue(AppLink::portForwardingAddonDetails));
    EXPECT_EQ(details.percentEncodedPath(), "/applinks/addon-details");
    EXPECT_EQ(*details.queryItems(),
              (std::vector<URLComponents::QueryItem>{{"addon", "port-forwarding"}}));
    EXPECT_EQ(*URLComponents::parse(rawValue(AppLink::writeReview))->queryItems(),
              (std::vector<URLComponents::QueryItem>{{"action", "write-review"}}));
    EXPECT_EQ(URLComponents::parse(rawValue(AppLink::subscriptions))->scheme(), "itms-apps");
}
