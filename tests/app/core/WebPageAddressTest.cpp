/*
 * Checks which addresses WebPageAddress lets load, given the web host and the optional web address
 * in the main bundle's info dictionary. A test installs such a bundle with useWeb and then asks
 * problem(), where an empty answer means allowed, or mayLoad(), which also prints a refusal. The
 * main bundle is shared by the whole process, so another useWeb replaces the previous setting and
 * TearDown removes it.
 */
#include "app/core/WebPageAddress.h"
#include "platform/bundle/Bundle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main bundle with this web host and, when given, the run-time settings' web address.
class WebPageAddressTest : public ::testing::Test {
protected:
    // Starts from the built dictionary so that other entries keep their values. Without webURL,
    // "Product Web URL" stays as that dictionary has it.
    void useWeb(const std::string& host, const std::optional<std::string>& webURL = {}) {
        auto info = platform::Bundle::builtInfoDictionary();
        info["Product Web Host"] = host;
        if (webURL)
            info["Product Web URL"] = *webURL;
        platform::Bundle::setMainForTesting(
            std::make_shared<platform::Bundle>(info, std::vector<std::filesystem::path>{}));
    }
    void TearDown() override { platform::Bundle::setMainForTesting(nullptr); }
};

} // namespace

TEST_F(WebPageAddressTest, OnlyHttpsPagesOfTheWebHostLoadByDefault) {
    useWeb("www.velmora.test");
    EXPECT_EQ(WebPageAddress::productWebURL(), "https://www.velmora.test");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://www.velmora.test/release-notes/4.3.0", true},
        {"https://WWW.Velmora.test/applinks/frequently-asked-questions?theme=dark", true},
        {"https://www.velmora.test:443/applinks/livechat", true},
        {"file:///etc/passwd", false},
        {"data:text/html,<h1>hi</h1>", false},
        {"javascript:alert(1)", false},
        {"http://www.velmora.test/release-notes", false},
        {"https://evil.example/release-notes", false},
        {"https://www.velmora.test.evil.example/", false},
        {"https://www.velmora.test@evil.example/", false},
        {"https://www.velmora.test:8443/", false},
        {"http://127.0.0.1:8471/release-notes", false},
        {"https:///www.velmora.test/", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(!WebPageAddress::problem(address), allowed) << address;
    EXPECT_FALSE(WebPageAddress::mayLoad("file:///etc/passwd"));
}

TEST_F(WebPageAddressTest, TheRunTimeWebAddressAddsItsOwnOriginHttpOnlyOnLoopback) {
    useWeb("www.velmora.test", "http://127.0.0.1:8471/");
    // The setting's trailing slash is dropped, so a path can be appended without doubling it.
    EXPECT_EQ(WebPageAddress::productWebURL(), "http://127.0.0.1:8471");
    // The origin counts as a whole: port 8472, https in place of http, or the name localhost each
    // make it a different one. The https web host stays allowed beside it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1:8471/release-notes", true},
        {"http://127.0.0.1:8471/applinks/addon-details?addon=dedicated-ip", true},
        {"https://www.velmora.test/release-notes", true},
        {"http://127.0.0.1:8472/release-notes", false},
        {"https://127.0.0.1:8471/release-notes", false},
        {"http://localhost:8471/release-notes", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(!WebPageAddress::problem(address), allowed) << address;

    // A plain-http web address off this machine is never trusted.
    useWeb("www.velmora.test", "http://web.example.org");
    EXPECT_TRUE(WebPageAddress::problem("http://web.example.org/release-notes"));
    // An https setting need not be on loopback, so this other host is accepted.
    useWeb("www.velmora.test", "https://staging.velmora.test");
    EXPECT_FALSE(WebPageAddress::problem("https://staging.velmora.test/release-notes"));
}

// A refused page is named by its scheme, host and path, in the line and on the page: its query
// may carry a credential.
TEST_F(WebPageAddressTest, ARefusalNamesThePageWithoutItsQuery) {
    useWeb("www.velmora.test");
    const std::string address =
        "https://user:pw@elsewhere.example/applinks/home?sUsername=alice&uuid=u-1&token=0123abcd";
    // Capturing must begin before mayLoad, which prints the refusal as it returns false.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WebPageAddress::mayLoad(address));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string text = WebPageAddress::refusalText(address);
    for (const std::string& shown : {printed, text}) {
        // The expected text joins scheme and host directly, so "user:pw@" has to be dropped along
        // with the query.
        EXPECT_NE(shown.find("https://elsewhere.example/applinks/home"), std::string::npos)
            << shown;
        for (const char* secret : {"pw", "alice", "u-1", "0123abcd"})
            EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    }
}
