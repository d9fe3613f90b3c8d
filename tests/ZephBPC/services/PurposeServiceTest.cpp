/*
 * Applies single purpose entries, parsed from JSON text, and checks what they leave in the
 * database and in the two counters. The table test hands its rows to run(), which restores the
 * inventory, applies the entry and then calls the row's check. The country test applies entries
 * directly, so it calls reset() itself between steps. The helpers look the purpose up anew on each
 * call, so a check sees the stored state and not a record fetched earlier.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class PurposeServiceTest : public ServiceTest {
protected:
    std::shared_ptr<Purposes> purpose(std::int64_t id) {
        return PurposeRepository().findPurpose(id);
    }
    // Tells a missing purpose, "(not stored)", from a stored one without a name, "(none)", so one
    // comparison covers both cases.
    std::string nameOf(std::int64_t id) {
        auto stored = purpose(id);
        return stored ? stored->name.value_or("(none)") : "(not stored)";
    }
    // The check runs later, inside run(), so it holds copies of id and name; references to these
    // parameters would dangle by then.
    std::function<void()> named(std::int64_t id, std::string name) {
        return [this, id, name] { EXPECT_EQ(nameOf(id), name); };
    }
    // Keeps stored order and duplicates, which the tests compare. The purpose must be stored, as
    // the pointer is used without a test.
    std::vector<std::string> countries(std::int64_t id) {
        std::vector<std::string> codes;
        auto stored = purpose(id);
        for (const auto& c : stored->countries)
            codes.push_back(c->country.value_or(""));
        return codes;
    }
    // Drops both counters, for tests that look at the stored state alone.
    void apply(const std::string& json) {
        int processed = 0;
        int failures = 0;
        services->purposes->applyPurpose(entry<PurposesModel>(json), processed, failures);
    }
};

// Stored state x flags -> writes and counts; purposes record no update kind. Purpose 4 is
// stored, 5 is not.
TEST_F(PurposeServiceTest, FlagsAgainstTheStoredState) {
    // The three numbers are failAt, processed and failures. A failed write of the purpose itself
    // shows only as processed staying 0 (1, 0, 0). The last row reads 1, 1, 1: the link write
    // comes first and fails, then the purpose write succeeds. In the "added" row the unknown XX is
    // dropped and "deleted" is ignored, which leaves AT twice.
    run(
        {
            {"no flag", R"({"id": 4, "name": "X"})", 0, 0, 0, {}, named(4, "gaming")},
            {"added",
             R"({"id": 5, "name": "work", "added": true,
                          "countries": [{"country": "at"}, {"country": "XX"},
                                        {"country": "AT", "deleted": true}]})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_THAT(countries(5), ElementsAre("AT", "AT")); }},
            {"added without id: stored as 0",
             R"({"added": true, "protocols": [{"protocol": "UDP", "dns": [{"dns_id": 1}]}]})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_EQ(purpose(0)->purposeProtocolDns.at(0)->purposeId, 0); }},
            {"added for a stored id",
             R"({"id": 4, "name": "X", "added": true})",
             0,
             0,
             0,
             {},
             named(4, "gaming")},
            {"updated",
             R"({"id": 4, "name": "play", "updated": true})",
             0,
             1,
             0,
             {},
             named(4, "play")},
            {"updated, not stored", R"({"id": 5, "updated": true})", 0, 0, 0, {}},
            {"updated and deleted: updated, kept",
             R"({"id": 4, "name": "play", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {},
             named(4, "play")},
            {"deleted",
             R"({"id": 4, "deleted": true})",
             0,
             1,
             0,
             {},
             [this] {
                 EXPECT_EQ(nameOf(4), "(not stored)");
                 // Deleting a purpose leaves its link records in the database.
                 EXPECT_TRUE(link<PurposeProtocolDns>("p4-udp-1"));
             }},
            {"deleted, not stored", R"({"id": 5, "deleted": true})", 0, 0, 0, {}},
            {"added, the insert fails",
             R"({"id": 5, "added": true})",
             1,
             0,
             0,
             {},
             named(5, "(not stored)")},
            {"updated, the insert fails",
             R"({"id": 4, "name": "X", "updated": true})",
             1,
             0,
             0,
             {},
             named(4, "gaming")},
            {"deleted, the delete fails",
             R"({"id": 4, "deleted": true})",
             1,
             0,
             0,
             {},
             named(4, "gaming")},
            {"updated, a link write fails and the rest goes on",
             R"({"id": 4, "name": "play", "updated": true,
                 "protocols": [{"protocol": "UDP", "deleted": true}]})",
             1,
             1,
             1,
             {},
             named(4, "play")},
        },
        [this](const std::string& json, int& processed, int& failures) {
            services->purposes->applyPurpose(entry<PurposesModel>(json), processed, failures);
        });
}

TEST_F(PurposeServiceTest, CountriesOfAnUpdatedPurpose) {
    // Lower-case "at" finds AT, which purpose 4 already holds, and the add gives a second one.
    apply(R"({"id": 4, "updated": true, "countries": [{"country": "at", "added": true}]})");
    EXPECT_THAT(countries(4), ElementsAre("AT", "AT")); // added again
    reset();
    // With both flags set the deletion wins, so the one stored AT goes.
    apply(R"({"id": 4, "updated": true, "countries": [{"country": "at", "added": true,
                                                       "deleted": true}]})");
    EXPECT_THAT(countries(4), ElementsAre());
    reset();
    // Deleting a country the purpose does not hold changes nothing, and "updated" neither adds nor
    // removes AT.
    apply(R"({"id": 4, "updated": true, "countries": [{"country": "XX", "deleted": true},
                                                      {"country": "AT", "updated": true}]})");
    EXPECT_THAT(countries(4), ElementsAre("AT"));
}

} // namespace
