/*
 * Checks two small helpers: which analytics token goes with a bundle's release code, and how many
 * whole weeks lie between two dates. The token test swaps the main bundle for each row and asks
 * again, so the answer has to follow the current bundle.
 */
#include "app/core/DateExtensions.h"
#include "app/core/VelmoraSecrets.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace std::chrono_literals;

TEST(VelmoraSecrets, AnalyticsTokenFollowsTheReleaseCodeExactly) {
    testsupport::TempDir dir;
    const auto file = dir / "keys.json";
    std::ofstream(file) << R"({"analyticsTokenDev":"dev","analyticsTokenQA":"qa",
        "analyticsTokenBeta":"beta","analyticsTokenProduction":"prod","analyticsTokenAlpha":"alpha"})";
    ::chmod(file.c_str(), 0600);
    VelmoraKeys::setKeysFile(file);
    const std::pair<const char*, const char*> table[] = {
        {"DEV", "dev"},     {"QA", "qa"},        {"BETA", "beta"}, {"PRODUCTION", "prod"},
        {"dev", "alpha"},   {"Production", "alpha"}, {"", "alpha"}, {"ALPHA", "alpha"},
    };
    // The match is exact and case-sensitive: "dev", "Production" and an empty code all fall to the
    // alpha token, as does "ALPHA" itself.
    for (const auto& [code, token] : table) {
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            platform::Bundle::InfoDictionary{{"Release Code", std::string(code)}},
            std::vector<std::filesystem::path>{}));
        EXPECT_EQ(VelmoraSecrets::analyticsToken(), token) << code;
    }
    // The main bundle is shared state, so the last row's bundle must not stay set for later tests.
    platform::Bundle::setMainForTesting(nullptr);
}

TEST(WeekOfMonth, CountsWholeWeeksInEitherDirection) {
    const Date now = std::chrono::system_clock::now();
    EXPECT_EQ(weekOfMonth(now, now), 0);
    EXPECT_EQ(weekOfMonth(now - 6 * 24h, now), 0);
    // 29 days are 4 whole weeks and a day, so 4. The sign is dropped: 21 days either way give 3.
    EXPECT_EQ(weekOfMonth(now - 29 * 24h, now), 4);
    EXPECT_EQ(weekOfMonth(now - 35 * 24h, now), 5);
    EXPECT_EQ(weekOfMonth(now + 21 * 24h, now), 3);
    EXPECT_EQ(weekOfMonth(now - 21 * 24h, now), 3);
    EXPECT_EQ(weekOfMonth(std::chrono::system_clock::now()), 0);
}
