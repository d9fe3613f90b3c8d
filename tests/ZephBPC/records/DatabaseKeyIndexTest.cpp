#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Groups.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zephbpc;

namespace {

// Inside a batch, keys found ignoring letter case come from keys read once and then followed
// through the batch's own writes: they must answer what a search of the stored records answers
// after every kind of write, also one that fails and is rolled back.
class DatabaseKeyIndexTest : public DatabaseTest {
protected:
    using Probes = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static std::shared_ptr<Country> country(const std::string& code) {
        auto record = std::make_shared<Country>();
        record->country = code;
        return record;
    }

    std::optional<std::string> found(const std::string& code) {
        auto answer = database().storedKeyIgnoringCase(Country::descriptor(), code);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? answer.value() : std::nullopt;
    }
    // Inside a write the batch's keys are not used: the stored records are searched.
    std::optional<std::string> searched(const std::string& code) {
        std::optional<std::string> answer;
        database().write([&](DatabaseTransaction&) { answer = found(code); });
        return answer;
    }

    void expectFound(const Probes& probes, const std::string& step) {
        for (const auto& [code, stored] : probes) {
            EXPECT_EQ(found(code), stored) << step << ": " << code;
            EXPECT_EQ(searched(code), stored) << step << ": " << code;
        }
    }

    bool write(const std::function<void(DatabaseTransaction&)>& body) {
        return !database().write(body);
    }
};

TEST_F(DatabaseKeyIndexTest, FollowsTheWritesOfItsBatch) {
    // Two stored keys that differ only in case: the first stored one is found.
    store(std::vector{country("ab"), country("AB"), country("DE"), country("ål")});
    const auto error = database().writeBatch([&] {
        expectFound({{"aB", "ab"}, {"de", "DE"}, {"ÅL", "ål"}, {"XX", std::nullopt}}, "stored");

        ASSERT_TRUE(write([](DatabaseTransaction& tx) { tx.add(country("xX")); }));
        expectFound({{"xx", "xX"}, {"de", "DE"}}, "added");

        faults->failAt(platform::objectstore::FaultPoint::Commit);
        EXPECT_FALSE(write([](DatabaseTransaction& tx) { tx.add(country("yy")); }));
        faults->clear();
        expectFound({{"YY", std::nullopt}}, "rolled back");

        ASSERT_TRUE(write([](DatabaseTransaction& tx) { tx.remove(*country("ab")); }));
        expectFound({{"Ab", "AB"}}, "first of two removed");

        ASSERT_TRUE(write([](DatabaseTransaction& tx) { tx.remove(*country("DE")); }));
        expectFound({{"de", std::nullopt}}, "removed");
        ASSERT_TRUE(write([](DatabaseTransaction& tx) { tx.add(country("dE")); }));
        expectFound({{"DE", "dE"}}, "added again in another case");

        ASSERT_TRUE(write([](DatabaseTransaction& tx) { tx.add(country("aB")); }));
        expectFound({{"ab", "AB"}}, "a later key of a known form");

        auto group = std::make_shared<Groups>();
        group->groupId = "g";
        group->countries = {country("zz")};
        ASSERT_TRUE(write([&](DatabaseTransaction& tx) { tx.add(group); }));
        expectFound({{"ZZ", "zz"}}, "reached from another record");
    });
    ASSERT_FALSE(error) << error->message;
    expectFound({{"ab", "AB"}, {"de", "dE"}, {"xx", "xX"}, {"yy", std::nullopt}, {"zz", "zz"}},
                "after the batch");
}

} // namespace
