/*
 * Checks how a single channel entry from a JSON message is applied to the stored inventory,
 * depending on its added, updated and deleted flags and on whether the channel exists. The cases
 * form a table that the inherited `run` works through, calling `applyChannel` by way of the lambda
 * at the end. A row compares the two counters, the recorded update kinds and, where it has a final
 * check, the stored result. Rows do not build on each other: channel 7 is expected as "stream"
 * again after rows that rename or delete it.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class ChannelsServiceTest : public ServiceTest {
protected:
    std::shared_ptr<Channels> channel(std::int64_t id) {
        return ChannelsRepository().findChannel(id);
    }
    // Two different texts keep a missing record apart from a stored channel that has no name.
    std::string nameOf(std::int64_t id) {
        auto stored = channel(id);
        return stored ? stored->name.value_or("(none)") : "(not stored)";
    }
    // Returns the check instead of running it, because it has to look at the database after the
    // row has been applied.
    std::function<void()> named(std::int64_t id, std::string name) {
        return [this, id, name] { EXPECT_EQ(nameOf(id), name); };
    }
};

// Stored state x flags -> writes, counts and recorded kinds. Channel 7 is stored, 8 is not.
TEST_F(ChannelsServiceTest, FlagsAgainstTheStoredState) {
    // The first number in a row is 1 where a write is made to fail; the next two are the expected
    // processed and failure counts. When the channel's own write fails, both stay 0. When a nested
    // attribute write fails, the failure count is 1 and the channel still counts as processed.
    const Kind kind = Kind::ZephChannel;
    run(
        {
            {"no flag", R"({"id": 7, "name": "X"})", 0, 0, 0, {}, named(7, "stream")},
            {"added",
             R"({"id": 8, "name": "news", "added": true,
                          "custom_attributes": [{"id": "m2", "value": 1}],
                          "protocols": [{"protocol": "IKEV", "dns": [{"dns_id": 2}]}]})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // The link made from the nested protocol and dns entry must carry the new
                 // channel's id, which the JSON gives only at the top level.
                 auto news = channel(8);
                 EXPECT_EQ(news->name, "news");
                 EXPECT_THAT(attributes(news->custom_attributes), ElementsAre("m2=1"));
                 ASSERT_EQ(news->channelProtocolDns.size(), 1u);
                 EXPECT_EQ(news->channelProtocolDns[0]->channelId, 8);
             }},
            {"added for a stored id",
             R"({"id": 7, "name": "X", "added": true})",
             0,
             0,
             0,
             {},
             named(7, "stream")},
            {"updated",
             R"({"id": 7, "name": "films", "updated": true})",
             0,
             1,
             0,
             {kind},
             named(7, "films")},
            {"updated without a name clears it",
             R"({"id": 7, "updated": true})",
             0,
             1,
             0,
             {kind},
             named(7, "(none)")},
            {"updated, not stored", R"({"id": 8, "updated": true})", 0, 0, 0, {}},
            {"updated and deleted: updated, kept",
             R"({"id": 7, "name": "films", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {kind},
             named(7, "films")},
            {"deleted",
             R"({"id": 7, "deleted": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // Deleting a channel leaves its link records behind; there is no cascade.
                 EXPECT_EQ(nameOf(7), "(not stored)");
                 EXPECT_TRUE(link<ChannelProtocolDns>("ch7-udp-1"));
             }},
            {"deleted, not stored", R"({"id": 8, "deleted": true})", 0, 0, 0, {}},
            // A kind is recorded only for a committed write.
            {"added, the insert fails",
             R"({"id": 8, "added": true})",
             1,
             0,
             0,
             {},
             named(8, "(not stored)")},
            {"updated, the insert fails",
             R"({"id": 7, "name": "X", "updated": true})",
             1,
             0,
             0,
             {},
             named(7, "stream")},
            {"deleted, the delete fails",
             R"({"id": 7, "deleted": true})",
             1,
             0,
             0,
             {},
             named(7, "stream")},
            {"updated, an attribute write fails and the rest goes on",
             R"({"id": 7, "name": "films", "updated": true,
                 "custom_attributes": [{"id": "m1", "value": 2, "added": true}]})",
             1,
             1,
             1,
             {kind},
             named(7, "films")},
        },
        [this](const std::string& json, int& processed, int& failures) {
            // Both counters are passed by reference, so the row can compare them afterwards.
            services->channels->applyChannel(entry<ChannelsModel>(json), processed, failures);
        });
}

} // namespace
