/*
 * Checks that pages the application links to are served by the test service when its base address
 * is given as a runtime setting. SetUp applies that setting to the bundle, the test collects the
 * resulting addresses, and a blocking helper fetches them one by one.
 */
#include "app/account/VelmoraService.h"
#include "app/cloud/SupportPages.h"
#include "app/cloud/UpdateModel.h"
#include "app/core/AppLink.h"
#include "app/core/WebPageAddress.h"
#include "platform/bundle/RuntimeSettings.h"
#include "platform/http/HttpClient.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;

namespace {

// The application as scripts/run starts it: VELMORA_SERVICE_URL names this test's devservice.
class WebPagesOnService : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        const std::string base = service.baseUrl();
        // The setting comes from a function instead of the process environment, so other tests are
        // unaffected. Names other than this one count as unset.
        const platform::RuntimeSettings settings(
            [base](const std::string& name) -> std::optional<std::string> {
                if (name == "VELMORA_SERVICE_URL")
                    return base;
                return std::nullopt;
            });
        useBundle(settings.applyTo(networkInfo()), {resources.path()});
    }

    platform::HttpResult get(const std::string& url) {
        std::optional<platform::HttpResult> result;
        // The callback writes to a local variable by reference, so the method must keep running
        // the executor until the answer is in.
        platform::HttpClient::shared().send({.url = url}, executor,
                                            [&](platform::HttpResult r) { result = std::move(r); });
        runUntil([&] { return result.has_value(); });
        return std::move(*result);
    }
};

} // namespace

TEST_F(WebPagesOnService, EveryPageTheApplicationShowsIsASmallPageOfTheService) {
    VelmoraService::checkForUpdate(true, AppPreferences(), *networking);
    // The release notes address is stored by the update check, so it must have arrived before the
    // table below copies it.
    runUntil(
        [&] { return AppPreferences().updateAvailable().releaseNoteURL.starts_with("http://"); });

    // A missing FAQ address becomes an empty string, which then fails the prefix check. The update
    // model is made just to read its first page, so its callbacks stay empty.
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"FAQ", SupportPages::faqAddress().value_or("")},
        {"live chat", rawValue(AppLink::liveChat)},
        {"about's feedback", rawValue(AppLink::feedback)},
        {"dedicated-IP add-on", rawValue(AppLink::dedicatedIpAddonDetails)},
        {"port-forwarding add-on", rawValue(AppLink::portForwardingAddonDetails)},
        {"release notes", AppPreferences().updateAvailable().releaseNoteURL},
        {"the update screen's first page", UpdateModel::create({.networking = networking,
                                                                .makeZeph = {},
                                                                .terminate = {},
                                                                .notificationCenter = nullptr})
                                               ->releaseNote.get()},
    };
    for (const auto& [name, address] : pages) {
        SCOPED_TRACE(name + ": " + address);
        // The slash matters: without it, a base ending in port 80 would also match port 8080.
        EXPECT_TRUE(address.starts_with(service.baseUrl() + "/"));
        EXPECT_EQ(WebPageAddress::problem(address), std::nullopt);
        const auto answer = get(address);
        ASSERT_TRUE(answer.succeeded());
        EXPECT_EQ(answer.response.status, 200);
        // Compares the beginning, since a charset may follow the type.
        EXPECT_TRUE(
            answer.response.headers.value("Content-Type").value_or("").starts_with("text/html"));
        EXPECT_NE(answer.response.body.find("</html>"), std::string::npos);
        EXPECT_LT(answer.response.body.size(), 16u * 1024);
    }
}
