#include "app/cloud/DocumentSet.h"
#include "tests/app/cloud/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using cloudtest::document;

namespace {

DocumentSnapshot titled(const std::string& id, const std::string& title) {
    return document("c/" + id, {{"title", title}});
}

// The set as id -> title, by iteration, by place and by lookup, checked against each other.
std::map<std::string, std::string> contents(const DocumentSet& set) {
    std::map<std::string, std::string> byIteration;
    std::size_t place = 0;
    std::size_t footprint = 0;
    for (const auto& document : set) {
        EXPECT_EQ(&set[place++], &document);
        EXPECT_EQ(set.find(document.documentID()), &document);
        footprint += DocumentSet::footprintOf(document);
        EXPECT_TRUE(byIteration.emplace(document.documentID(), document.text("title")).second);
    }
    EXPECT_EQ(place, set.size());
    EXPECT_EQ(footprint, set.footprint());
    return byIteration;
}

} // namespace

TEST(DocumentSet, HoldsEachIdOnceInIdOrderTheLastOfSeveral) {
    const DocumentSet set{titled("b", "B"), titled("a", "A1"), titled("c", "C"), titled("a", "A2")};
    EXPECT_EQ(contents(set),
              (std::map<std::string, std::string>{{"a", "A2"}, {"b", "B"}, {"c", "C"}}));
    EXPECT_EQ(set.front().documentID(), "a");
    EXPECT_EQ(set.find("d"), nullptr);
    EXPECT_TRUE(DocumentSet().empty());
    EXPECT_EQ(DocumentSet().begin(), DocumentSet().end());
}

// Sets changed over and over, a few documents at a time (changes on the way through the tree) and
// many at once (one pass), always hold what a map changed alike holds, and every earlier set
// still holds what it held.
TEST(DocumentSet, AChangedSetIsANewOneAndTheOldStaysAsItWas) {
    std::mt19937 random(7);
    std::vector<std::pair<DocumentSet, std::map<std::string, std::string>>> history{{}};
    for (int round = 0; round < 300; ++round) {
        auto expected = history.back().second;
        // Mostly small changes; now and then a large part of the set.
        const int changes = round % 25 == 0 ? 200 : 1 + int(random() % 4);
        std::map<std::string, DocumentSet::Entry> put;
        std::vector<std::string> removed;
        for (int i = 0; i < changes; ++i) {
            const std::string id = "d" + std::to_string(random() % 500);
            if (random() % 3 == 0) {
                if (!put.count(id) &&
                    std::find(removed.begin(), removed.end(), id) == removed.end())
                    removed.push_back(id);
                continue;
            }
            if (std::find(removed.begin(), removed.end(), id) != removed.end())
                continue;
            const std::string title = "r" + std::to_string(round);
            put[id] = DocumentSet::entry(titled(id, title));
            expected[id] = title;
        }
        for (const auto& id : removed)
            expected.erase(id);
        std::sort(removed.begin(), removed.end());
        std::vector<DocumentSet::Entry> entries;
        for (auto& [id, entry] : put)
            entries.push_back(std::move(entry));
        history.emplace_back(history.back().first.changed(std::move(entries), removed),
                             std::move(expected));
    }
    for (const auto& [set, expected] : history)
        ASSERT_EQ(contents(set), expected);
    EXPECT_GT(history.back().first.size(), 100u);
}
