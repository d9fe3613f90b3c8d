// Stored rows read as they are: the rows a predicate matches in the store's order with their
// plain values and links (as row ids), list elements by owner in list order, all from one
// committed state, and failures answered by readTables.
#include "tests/platform/objectstore/ToyRecords.h"

#include <gmock/gmock.h>

#include <map>

using namespace toy;
using os::key;
using testing::ElementsAre;

namespace {

// Gives a field's position in its class, the number that row.value and listElements expect, as the
// distance from the start of the field array. The name must belong to the class, since the
// subtraction has a meaning only for a pointer into that array.
std::size_t fieldIndex(const os::RecordClass& cls, std::string_view name) {
    return static_cast<std::size_t>(cls.field(name) - cls.fields().data());
}

// UDP is an element of the lists of both A and B, so one row must be reported under two owners. B
// lacks a name and C has no protocols, which covers an absent value and an empty list.
class TableReaderTest : public StoreTest {
protected:
    TableReaderTest() {
        auto udp = proto("UDP", 1194);
        auto tcp = proto("TCP", 443);
        tcp->protocolSwitch = {udp};
        auto a = site("A", "Alpha");
        a->protocols = {tcp, udp};
        a->links = {link("a-udp", "A", udp, resolver(7, "seven"))};
        auto b = site("B");
        b->name.reset();
        b->active = false;
        b->protocols = {udp};
        auto c = site("C", "Gamma");
        // Adding the three sites also stores the protocols, the link and the resolver they refer
        // to.
        write([&](os::WriteTransaction& tx) { tx.add(os::RecordList{a, b, c}); });
    }
};

TEST_F(TableReaderTest, RowsListsAndLinksAsStored) {
    const os::RecordClass& sites = Site::descriptor();
    std::vector<std::string> codes, activeCodes;
    std::vector<os::Value> names;
    std::map<std::string, std::int64_t> siteRows, protoRows;
    std::map<std::int64_t, std::vector<std::int64_t>> protocolsOf;
    os::Value linkedProtocol, linkedSite;
    // The callbacks only gather values; the comparisons follow once readTables has reported
    // success.
    auto error = store->readTables([&](os::TableReader& reader) {
        reader.rows(sites, {}, [&](const os::TableReader::Row& row) {
            const auto code = std::get<std::string>(row.value(fieldIndex(sites, "code")));
            codes.push_back(code);
            // Row ids are given out by the store and cannot be written into the test, so they are
            // looked up by code here and by protocol name below.
            siteRows[code] = row.id();
            // Kept as a variant and not as a text, because B's absent name arrives as monostate.
            names.push_back(row.value(fieldIndex(sites, "name")));
            // A list has no column.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(
                row.value(fieldIndex(sites, "protocols"))));
        });
        reader.rows(sites, key("active") == true, [&](const os::TableReader::Row& row) {
            activeCodes.push_back(std::get<std::string>(row.value(fieldIndex(sites, "code"))));
        });
        reader.rows(Proto::descriptor(), {}, [&](const os::TableReader::Row& row) {
            protoRows[std::get<std::string>(
                row.value(fieldIndex(Proto::descriptor(), "protocol")))] = row.id();
        });
        reader.listElements(sites, fieldIndex(sites, "protocols"),
                            [&](std::int64_t owner, std::int64_t element) {
                                // Appended as delivered, so the vector shows the list order that
                                // the reader gave.
                                protocolsOf[owner].push_back(element);
                            });
        reader.rows(Link::descriptor(), {}, [&](const os::TableReader::Row& row) {
            // There is only one link, so a plain assignment is enough. A link to a record arrives
            // as the row id of its target, while the site is an ordinary text.
            linkedProtocol = row.value(fieldIndex(Link::descriptor(), "protocols"));
            linkedSite = row.value(fieldIndex(Link::descriptor(), "site"));
        });
    });
    ASSERT_FALSE(error) << error->message;

    EXPECT_THAT(codes, ElementsAre("A", "B", "C"));
    EXPECT_THAT(activeCodes, ElementsAre("A", "C"));
    EXPECT_THAT(names, ElementsAre(os::Value(std::string("Alpha")), os::Value(std::monostate{}),
                                   os::Value(std::string("Gamma"))));
    EXPECT_THAT(protocolsOf[siteRows["A"]], ElementsAre(protoRows["TCP"], protoRows["UDP"]));
    EXPECT_THAT(protocolsOf[siteRows["B"]], ElementsAre(protoRows["UDP"]));
    // Uses count because operator[] would itself insert an entry. An empty list yields no
    // callback, so C must not appear as an owner.
    EXPECT_FALSE(protocolsOf.count(siteRows["C"]));
    EXPECT_EQ(linkedProtocol, os::Value(protoRows["UDP"]));
    EXPECT_EQ(linkedSite, os::Value(std::string("A")));
}

TEST_F(TableReaderTest, FailuresAreAnsweredAndEndTheReads) {
    // Each case pairs one failing read with the error that readTables must return for it.
    const struct {
        const char* what;
        std::function<void(os::TableReader&)> read;
        os::ObjectStoreError error;
    } cases[] = {
        {"an undeclared class",
         [](os::TableReader& r) { r.rows(Stranger::descriptor(), {}, [](const auto&) {}); },
         os::ObjectStoreError::UnknownClass},
        {"a predicate that does not fit",
         [](os::TableReader& r) {
             // The class is declared but has no such field, so the predicate fails, not the class
             // lookup.
             r.rows(Site::descriptor(), key("nothing") == 1, [](const auto&) {});
         },
         os::ObjectStoreError::InvalidPredicate},
        {"a field that is not a list",
         [](os::TableReader& r) {
             r.listElements(Site::descriptor(), fieldIndex(Site::descriptor(), "code"),
                            [](std::int64_t, std::int64_t) {});
         },
         os::ObjectStoreError::InvalidPredicate},
    };
    for (const auto& c : cases) {
        // Set only if the failing read returns to the callback. It must stay false: a failure
        // leaves the callback at once, so the code after a read can rely on that read having
        // worked.
        bool after = false;
        auto error = store->readTables([&](os::TableReader& reader) {
            c.read(reader);
            after = true;
        });
        ASSERT_TRUE(error) << c.what;
        EXPECT_TRUE(os::isError(*error, c.error)) << c.what << ": " << error->message;
        EXPECT_FALSE(after) << c.what;
    }
    // The store reads on afterwards.
    EXPECT_EQ(all<Site>().size(), 3u);
}

} // namespace
