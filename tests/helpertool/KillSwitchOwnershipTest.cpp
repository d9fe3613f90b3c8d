// The record of who switched the kill switch on, as the daemon keeps it beside the rule file.
#include "helpertool/KillSwitchOwnership.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using Record = KillSwitchOwnership::Record;

TEST(KillSwitchOwnership, ReadsRecordsOfEveryFormAndNothingElse) {
    const testsupport::TempDir dir{"ownership"};
    const KillSwitchOwnership ownership(dir / "owner");
    const std::pair<std::string, std::optional<Record>> cases[] = {
        // The form records have always had, also those written before owners were pending.
        {"1001\n", Record{1001, false}},
        {"0\n", Record{0, false}},
        {"1001", Record{1001, false}},
        {"1001 pending\n", Record{1001, true}},
        {"", std::nullopt},
        {" pending\n", std::nullopt},
        {"1001 waiting\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"1001x\n", std::nullopt},
        {"99999999999\n", std::nullopt},
    };
    for (const auto& [text, record] : cases) {
        std::ofstream(dir / "owner") << text;
        EXPECT_EQ(ownership.read(), record) << text;
        EXPECT_EQ(ownership.owner(), record ? std::optional<uid_t>(record->owner) : std::nullopt);
    }
}

TEST(KillSwitchOwnership, APendingRecordIsConfirmedOrPutBackAsItWas) {
    const testsupport::TempDir dir{"ownership"};
    const KillSwitchOwnership ownership(dir / "state" / "owner");
    EXPECT_FALSE(ownership.read());
    ASSERT_FALSE(ownership.write({1001, true}));
    EXPECT_EQ(testsupport::readFile(dir / "state" / "owner"), "1001 pending\n");
    EXPECT_EQ(fs::status(dir / "state").permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_EQ(fs::status(dir / "state" / "owner").permissions() & fs::perms::all, fs::perms(0600));
    ASSERT_FALSE(ownership.write({1001, false}));
    EXPECT_EQ(testsupport::readFile(dir / "state" / "owner"), "1001\n");

    // A load that failed puts back what was there: a record, or none.
    ASSERT_FALSE(ownership.write({0, true}));
    ASSERT_FALSE(ownership.restore(Record{1001, false}));
    EXPECT_EQ(ownership.read(), (Record{1001, false}));
    ASSERT_FALSE(ownership.restore(std::nullopt));
    EXPECT_FALSE(fs::exists(dir / "state" / "owner"));
}
