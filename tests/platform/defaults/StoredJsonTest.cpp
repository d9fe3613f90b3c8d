/*
 * Stores C++ values as JSON bytes in a UserDefaults database and reads them back, as a list under
 * one key or as a single value. Item's to_json and from_json do the conversion, and the fixture
 * gives each test a fresh database. Reads answer nullopt when the stored form as a whole is
 * unusable, while a single bad list item is only left out.
 */
#include "platform/defaults/StoredJson.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Item {
    std::string name;
    int count = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

void to_json(json::Json& j, const Item& item) { j = {{"name", item.name}, {"count", item.count}}; }
void from_json(const json::Json& j, Item& item) {
    item.name = json::getString(j, "name");
    item.count = static_cast<int>(json::getInt64(j, "count"));
}

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

class StoredJson : public testing::Test {
protected:
    // Declared before the database so that it is destroyed after it: the folder must outlast the
    // open file.
    testsupport::TempDir dir;
    UserDefaults defaults{dir / "d.sqlite"};
};

} // namespace

TEST_F(StoredJson, ListRoundTripsInOrder) {
    setEncodedArray<Item>(defaults, std::vector<Item>{{"a", 1}, {"b", 2}}, "list");
    EXPECT_EQ(decodedArray<Item>(defaults, "list"), (std::vector<Item>{{"a", 1}, {"b", 2}}));
}

TEST_F(StoredJson, AnItemThatNoLongerDecodesIsSkipped) {
    // Written by hand in the form setEncodedArray stores, one Data of JSON text per item, because
    // Item itself cannot hold the count "two".
    defaults.set("list", DefaultsArray{DefaultsValue(bytes(R"({"name":"a","count":1})")),
                                       DefaultsValue(bytes(R"({"name":"b","count":"two"})")),
                                       DefaultsValue(bytes(R"({"name":"c","count":3})"))});
    EXPECT_EQ(decodedArray<Item>(defaults, "list"), (std::vector<Item>{{"a", 1}, {"c", 3}}));
}

TEST_F(StoredJson, AnArrayWithAnItemThatIsNotDataReadsAsNothing) {
    // Unlike bytes that fail to decode, an element of another kind discards the whole list,
    // including the sound first item.
    defaults.set("list", DefaultsArray{DefaultsValue(bytes(R"({"name":"a","count":1})")),
                                       DefaultsValue("not data")});
    EXPECT_EQ(decodedArray<Item>(defaults, "list"), std::nullopt);
    defaults.set("list", "not an array");
    EXPECT_EQ(decodedArray<Item>(defaults, "list"), std::nullopt);
}

TEST_F(StoredJson, NothingRemovesTheListAndAnEmptyListStaysEmpty) {
    setEncodedArray<Item>(defaults, std::vector<Item>{{"a", 1}}, "list");
    setEncodedArray<Item>(defaults, std::nullopt, "list");
    EXPECT_FALSE(defaults.objectForKey("list"));
    setEncodedArray<Item>(defaults, std::vector<Item>{}, "list");
    // An empty list differs from nullopt: the key stays present.
    EXPECT_EQ(decodedArray<Item>(defaults, "list"), std::vector<Item>{});
}

TEST_F(StoredJson, SingleValueRoundTripsAndAnAbsentValueReadsAsNothing) {
    setEncodable<Item>(defaults, Item{"x", 9}, "one");
    EXPECT_EQ(decodable<Item>(defaults, "one"), (Item{"x", 9}));
    setEncodable<Item>(defaults, std::nullopt, "one");
    EXPECT_EQ(decodable<Item>(defaults, "one"), std::nullopt);
    defaults.set("one", bytes("{broken"));
    EXPECT_EQ(decodable<Item>(defaults, "one"), std::nullopt);
    EXPECT_TRUE(defaults.objectForKey("one")); // undecodable values are never removed by reads
}
