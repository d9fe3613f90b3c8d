/*
 * Checks the text that belongs to an error code, both when asked for directly and when carried by
 * a Redialing or DialFailed state. Texts put into the store are found by their code; a code
 * without one gets a built-in text with the number in its message. The lookup runs on the main
 * executor, so a caller on another thread depends on that executor being run and falls back to the
 * built-in text when its wait ends.
 */
#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/cloud/AppError.h"
#include "app/connection/TroubleshootingText.h"
#include "tests/app/cloud/CloudTestSupport.h"

#include <future>

using namespace connectiontest;

namespace {

TEST_F(ConnectionTest, TroubleshootingTextsAreReadOnTheMainExecutor) {
    // On the main executor: at once.
    auto text = troubleshootingText(5043);
    EXPECT_EQ(text->code, 5043);
    EXPECT_EQ(text->title, "Cannot Connect");
    EXPECT_EQ(text->message, "Oops, something went wrong with the server. (Error Code 5043)");
    EXPECT_EQ(text->primaryCta, "Troubleshoot");
    EXPECT_EQ(text->secondaryCta, "");
    EXPECT_EQ(text->action, "troubleshoot");
    EXPECT_EQ(text->url,
              "https://www.velmora.test/applinks/error-support?source=zeph&error_code=n1");
    EXPECT_FALSE(text->id);
    EXPECT_FALSE(text->domain);
    EXPECT_EQ(troubleshootingText(std::nullopt)->code, 99999);

    // From another thread: the lookup runs on the main executor, in the store.
    AppError::upsertAppError(cloudtest::document(
        "troubleshoot_mac/seven",
        {{"domain", "zeph"}, {"code", std::int64_t{7}}, {"title", "Stored seven"}}));
    coreData->saveContext();
    auto answer = std::async(std::launch::async, [] { return troubleshootingText(7); });
    // A plain get() here would block the thread that runs the main executor, and the lookup could
    // not be answered.
    ASSERT_TRUE(eventually([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get()->title, "Stored seven");

    // A main executor that does not answer in time: the built-in text.
    auto late = std::async(std::launch::async, [] { return troubleshootingText(8, 10ms); });
    // The executor is not run during this wait, so the 10 ms pass without an answer.
    EXPECT_EQ(late.get()->code, 8);
    // Runs what the lookup left queued, after its caller has stopped waiting.
    executor->runUntilIdle();
}

TEST_F(ConnectionTest, RedialingAndDialFailedCarryTheTextOfTheirCode) {
    AppError::upsertAppError(cloudtest::document(
        "troubleshoot_mac/dial",
        {{"domain", "zeph"}, {"code", std::int64_t{5030}}, {"title", "Dial failed"}}));
    coreData->saveContext();
    startEngine();
    executor->advance(300ms);
    engine->testControl().failNextDial(5030);
    connectToGermany();
    executor->advance(findTime + 2 * dialTime);
    connectTo("XX", "Nowhere", false);
    executor->advance(findTime);
    std::vector<std::pair<ZephConnectionState, std::int64_t>> failures;
    // States without an error, such as Connecting and Connected, are left out.
    for (const auto& info : recorder->infos())
        if (info.error)
            failures.emplace_back(info.state, info.error->code);
    EXPECT_EQ(failures, (std::vector<std::pair<ZephConnectionState, std::int64_t>>{
                            {ZephConnectionState::Redialing, 5030},
                            {ZephConnectionState::DialFailed, 5021}}));
    // Entry 0 is Connecting and entry 1 the Redialing, whose title comes from the text stored
    // above for 5030.
    EXPECT_EQ(recorder->infos()[1].error->title, "Dial failed");
}

} // namespace
