// The two pieces that keep the daemon's trace short, on their own clock: nft's listings and the
// summaries of what clients repeat.
#include "helpertool/EventSummary.h"
#include "helpertool/HelperLog.h"
#include "helpertool/ListingTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

using namespace std::chrono_literals;
using Kind = ListingTrace::Kind;

namespace {

// The trace lines written while `body` runs.
std::vector<std::string> traced(const std::function<void()>& body) {
    HelperLog::Capture capture;
    body();
    std::vector<std::string> lines;
    for (const auto& [isLog, text] : capture.take()) {
        if (!isLog)
            lines.push_back(text);
    }
    return lines;
}

} // namespace

TEST(ListingTrace, WritesAListingThatDiffersAfterAChangeOrAMinute) {
    ListingTrace listings(0s);
    const auto start = ListingTrace::Clock::time_point{} + 1h;
    // Each: the kind, the listing, the changes learnt of, the seconds since the start and
    // whether it is written.
    const std::tuple<Kind, std::string, int, int, bool> steps[] = {
        {Kind::tables, "table inet velmora\n", 0, 0, true},
        {Kind::tables, "table inet velmora", 0, 1, false}, // the same, whatever its last newline
        {Kind::table, "table inet velmora {\n}\n", 0, 2, true}, // each kind on its own
        {Kind::tables, "table inet velmora\ntable ip counted 1", 0, 3, false},
        {Kind::tables, "table inet velmora\ntable ip counted 2", 0, 59, false},
        {Kind::tables, "table inet velmora\ntable ip counted 3", 0, 61, true},  // a minute on
        {Kind::tables, "table inet velmora\ntable ip counted 3", 1, 62, false}, // unchanged
        {Kind::tables, "table ip other", 1, 63, true}, // a change learnt of
        {Kind::tables, "table inet velmora", 1, 64, false},
        {Kind::tables, "table inet velmora", 2, 65, true},
        {Kind::tables, "", 3, 66, false},
        {Kind::tables, "\xff\xfe", 4, 67, false},
    };
    for (const auto& [kind, listing, changes, seconds, written] : steps) {
        const auto lines = traced([&] {
            listings.write(kind, listing, std::uint64_t(changes),
                           start + std::chrono::seconds(seconds));
        });
        EXPECT_EQ(!lines.empty(), written) << seconds << ": " << listing;
    }
}

TEST(ListingTrace, WritesAtMostOneListingOfEachKindAnIntervalAndCountsThoseLeftOut) {
    ListingTrace listings(10s);
    const auto start = ListingTrace::Clock::time_point{} + 1h;
    // Each: the second; the kind, listing and changes learnt of written, or nothing for a look at
    // whether the interval has ended; the lines traced.
    struct Step {
        int second;
        std::optional<std::tuple<Kind, std::string, int>> listing;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {0, {{Kind::tables, "tables A", 1}}, {"tables A"}},
        {1, {{Kind::table, "rules 1\n\trule\n", 1}}, {"rules 1", "\trule"}}, // each kind on its own
        {2, {{Kind::table, "rules 2", 2}}, {}},                              // held back
        {3, {{Kind::table, "rules 3", 3}}, {}},         // in place of the one before
        {4, {{Kind::table, "rules 1\n\trule", 4}}, {}}, // back to what the trace shows
        {5, {{Kind::table, "rules 2", 5}}, {}},
        {9, std::nullopt, {}},
        // The interval ends: what it left out, and its last listing, which opens the next one.
        {10, std::nullopt, {"@Helper left out 2 listings; the kill switch's table: 2", "rules 2"}},
        {12, {{Kind::table, "rules 3", 6}}, {}},
        {15, {{Kind::tables, "tables B", 6}}, {"tables B"}},
        {20, std::nullopt, {"rules 3"}},
        {31, std::nullopt, {}}, // a quiet interval
        {40, {{Kind::table, "rules 4", 7}}, {"rules 4"}},
        {41, {{Kind::table, "rules 5", 8}}, {}},
    };
    for (const auto& [second, listing, expected] : steps) {
        const auto now = start + std::chrono::seconds(second);
        const auto lines = traced([&] {
            if (listing)
                listings.write(std::get<0>(*listing), std::get<1>(*listing),
                               std::uint64_t(std::get<2>(*listing)), now);
            else
                listings.writeDue(now);
        });
        EXPECT_EQ(lines, expected) << second;
        if (second == 5) {
            EXPECT_EQ(listings.due(), start + 10s);
        }
        if (second == 31) {
            EXPECT_FALSE(listings.due());
        }
    }
    // What the interval holds back is written when the daemon ends.
    EXPECT_THAT(traced([&] { listings.writePending(); }), testing::ElementsAre("rules 5"));
    EXPECT_FALSE(listings.due());
}

TEST(EventSummary, CountsEachUsersRefusalsAndNamesTheEightRefusedMostInOneLine) {
    EventSummary refusals({"refused", "request", ""}, EventSummary::AtOnce::firstOfInterval, 10s);
    const auto start = EventSummary::Clock::time_point{} + 1h;
    // The first refusal is written at once.
    EXPECT_THAT(traced([&] { refusals.note(1000, "first", start); }),
                testing::ElementsAre("@Helper refused 1 request; last: uid 1000: first"));
    // Ten users and a peer without credentials within the interval; uid 1000 quotes far more than
    // a line keeps, and what would end it.
    const std::string quoted = "enableFirewall refused: \"\n" + std::string(2000, 'x') + "\"";
    const auto within = traced([&] {
        for (uid_t uid = 1000; uid < 1010; ++uid) {
            for (uid_t times = 0; times < 1010 - uid + 1; ++times)
                refusals.note(uid, "reason " + std::to_string(uid), start + 1s);
        }
        refusals.note(1000, quoted, start + 2s);
        refusals.note(std::nullopt, "no peer credentials", start + 3s);
        refusals.writeDue(start + 9s);
    });
    EXPECT_TRUE(within.empty());
    const auto due = refusals.due();
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, start + 10s);

    const auto lines = traced([&] { refusals.writeDue(start + 10s); });
    ASSERT_EQ(lines.size(), 1u);
    const std::string shortened = "enableFirewall refused: \"\\n" +
                                  std::string(EventSummary::maxReasonLength - 26, 'x') + "…";
    EXPECT_EQ(lines[0], "@Helper refused 67 requests; uid 1000: 12, last: " + shortened +
                            "; uid 1001: 10, last: reason 1001; uid 1002: 9, last: reason 1002; "
                            "uid 1003: 8, last: reason 1003; uid 1004: 7, last: reason 1004; "
                            "uid 1005: 6, last: reason 1005; uid 1006: 5, last: reason 1006; "
                            "uid 1007: 4, last: reason 1007; other users: 6");
    EXPECT_FALSE(refusals.due());
    EXPECT_TRUE(traced([&] { refusals.writePending(); }).empty());
}

TEST(EventSummary, LeavesEachUsersFirstOfAnIntervalToTheCallerAndCountsTheRest) {
    EventSummary accepted({"accepted", "more connection", ""},
                          EventSummary::AtOnce::firstOfEachUser, 10s);
    const auto start = EventSummary::Clock::time_point{} + 1h;
    // Each: the second; the user noted, or nothing for a look at whether the pending line is due;
    // whether the event is the caller's to write in full; the lines written.
    struct Step {
        int second;
        std::optional<uid_t> noted;
        bool inFull;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {0, 1000, true, {}},
        {1, 1000, false, {}},
        {1, 1001, true, {}}, // another user's first is its own
        {2, 1000, false, {}},
        {3, 1001, false, {}},
        {9, std::nullopt, false, {}},
        {10,
         std::nullopt,
         false,
         {"@Helper accepted 3 more connections; uid 1000: 2; uid 1001: 1"}},
        {11, 1000, true, {}}, // the next interval
        {12, 1000, false, {}},
        // An event after the interval has ended tells what it left, then is the caller's.
        {40, 1001, true, {"@Helper accepted 1 more connection; uid 1000: 1"}},
        {41, 1001, false, {}},
    };
    for (const auto& [second, noted, inFull, expected] : steps) {
        bool written = false;
        const auto lines = traced([&] {
            const auto now = start + std::chrono::seconds(second);
            if (noted)
                written = accepted.note(*noted, {}, now);
            else
                accepted.writeDue(now);
        });
        EXPECT_EQ(written, inFull) << second;
        EXPECT_EQ(lines, expected) << second;
    }
    EXPECT_THAT(traced([&] { accepted.writePending(); }),
                testing::ElementsAre("@Helper accepted 1 more connection; uid 1001: 1"));

    // However many users, those written in full in one interval are bounded too.
    std::size_t inFull = 0;
    for (uid_t uid = 0; uid < EventSummary::countedUsers + 100; ++uid)
        inFull += accepted.note(uid, {}, start + 100s);
    EXPECT_EQ(inFull, EventSummary::countedUsers);

    // Without an interval, each event is the caller's.
    EventSummary each({"accepted", "more connection", ""}, EventSummary::AtOnce::firstOfEachUser,
                      0s);
    const auto lines = traced([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(each.note(1000, {}, start));
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(each.due());
}
