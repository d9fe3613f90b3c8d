/*
 * Runs predicates against a store holding a few linked records and compares the names of what is
 * found. The fixture writes the records in its constructor, and match turns a predicate into names
 * in the order the store returns them, so the expectations fix the order as well as the set.
 * Predicates come from key and anyOf with a comparison and are joined with &&; they know nothing
 * of a class until a query runs. One that does not fit the queried class comes back as an error
 * value, not as an empty result.
 */
#include "tests/platform/objectstore/ToyRecords.h"

#include <gmock/gmock.h>

using namespace toy;
using os::anyOf;
using os::key;
using os::Predicate;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Values that would change the query if they were ever written into SQL text.
const std::string quoteCode = "x' OR '1'='1";
// Holds both kinds of quote, the LIKE wildcards % and _, a statement and a comment marker, so
// several ways of breaking out of a literal are tried at once.
const std::string hostileName = "O'Brien \"Q\" 100% _ DROP TABLE Site; -- SELECT * FROM Site";

// Site A has UDP and TCP, B has only IKEV and is virtual, inactive and nameless, and C has only
// TCP. Links a-udp, a-tcp and b-udp lead to resolvers 7, 8 and 8. The last two sites exist for
// their awkward codes.
class PredicateTest : public StoreTest {
protected:
    PredicateTest() {
        auto udp = proto("UDP", 1194);
        auto tcp = proto("TCP", 443);
        auto ikev = proto("IKEV", 500);
        udp->protocolSwitch = {tcp};
        // UDP and TCP now list each other, so the write below must cope with a ring.
        tcp->protocolSwitch = {udp, ikev};
        auto seven = resolver(7, "seven");
        udp->resolvers = {seven};

        auto a = site("A", "Alpha");
        a->latitude = 1.5;
        a->protocols = {udp, tcp};
        a->links = {link("a-udp", "A", udp, seven), link("a-tcp", "A", tcp, resolver(8))};
        auto b = site("B");
        b->isVirtual = true;
        b->active = false;
        b->name.reset();
        b->protocols = {ikev};
        b->links = {link("b-udp", "B", udp, resolver(8))};
        auto c = site("C", "Gamma");
        c->protocols = {tcp};
        auto hostile = site(quoteCode, hostileName);
        auto percent = site("%", "%");
        // Only the sites are added; the protocols, links and resolvers are stored because they can
        // be reached from them.
        write([&](os::WriteTransaction& tx) { tx.add(os::RecordList{a, b, c, hostile, percent}); });
        // Breaks the ring between the objects in memory so they can be freed. The stored lists are
        // untouched, as later queries through protocolSwitch show.
        udp->protocolSwitch.clear();
        tcp->protocolSwitch.clear();
    }

    template <class T> std::vector<std::string> match(const Predicate& where) {
        return names(all<T>(where));
    }
};

TEST_F(PredicateTest, FieldEqualityForEveryValueKind) {
    struct Case {
        Predicate where;
        std::vector<std::string> sites;
    };
    // The empty predicate in the first row matches every site. Integers 1 and 0 may stand for a
    // boolean, and a whole number may be compared with the floating latitude. B is the one site
    // without a name, so it alone matches nullptr.
    const Case cases[] = {
        {{}, {"A", "B", "C", quoteCode, "%"}},
        {key("code") == "A", {"A"}},
        {key("code") == "a", {}}, // case-sensitive
        {key("isVirtual") == true, {"B"}},
        {key("isVirtual") == false, {"A", "C", quoteCode, "%"}},
        {key("active") == 1, {"A", "C", quoteCode, "%"}}, // "active == %d"
        {key("active") == 0, {"B"}},
        {key("latitude") == 1.5, {"A"}},
        {key("latitude") == 0, {"B", "C", quoteCode, "%"}},
        {key("name") == nullptr, {"B"}},
        {key("name") == "", {}},
        {key("name") == "Gamma" && key("active") == true, {"C"}},
        {key("name") == "Gamma" && key("active") == false, {}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(match<Site>(c.where), ElementsAreArray(c.sites)) << c.where.description();
}

TEST_F(PredicateTest, KeyPathsThroughLinks) {
    EXPECT_THAT(match<Link>(key("protocols.protocol") == "UDP"), ElementsAre("a-udp", "b-udp"));
    EXPECT_THAT(match<Link>(key("dns.resolverId") == 8), ElementsAre("a-tcp", "b-udp"));
    // The conditions must hold for the same link: b-udp also uses UDP, but belongs to B and
    // resolver 8.
    EXPECT_THAT(match<Link>(key("site") == "A" && key("protocols.protocol") == "UDP" &&
                            key("dns.resolverId") == 7),
                ElementsAre("a-udp"));
    EXPECT_THAT(match<Link>(key("protocols.protocol") == "udp"), ElementsAre());
    EXPECT_THAT(match<Link>(key("dns.hostname") == "seven"), ElementsAre("a-udp"));
    // UDP lists only TCP, while TCP lists UDP and IKEV, so only the link to TCP matches.
    EXPECT_THAT(match<Link>(key("protocols.protocolSwitch.protocol") == "IKEV"),
                ElementsAre("a-tcp")); // a list inside a path means any element
}

TEST_F(PredicateTest, AnyElementOfAList) {
    EXPECT_THAT(match<Site>(anyOf("protocols.protocol") == "TCP"), ElementsAre("A", "C"));
    EXPECT_THAT(match<Proto>(anyOf("protocolSwitch.protocol") == "TCP"), ElementsAre("UDP"));
    EXPECT_THAT(
        match<Proto>(key("protocol") == "TCP" && anyOf("protocolSwitch.protocol") == "IKEV"),
        ElementsAre("TCP"));
    // One matching element is enough: A's other link leads to resolver 7, and A is still found,
    // and found once.
    EXPECT_THAT(match<Site>(anyOf("links.dns.resolverId") == 8), ElementsAre("A", "B"));
    EXPECT_THAT(match<Site>(anyOf("protocols.resolvers.hostname") == "seven"), ElementsAre("A"));
    // Port 443 belongs to TCP, which A and C both list; the plain condition then narrows the
    // result to C.
    EXPECT_THAT(match<Site>(anyOf("protocols.port") == 443 && key("code") == "C"),
                ElementsAre("C"));
}

TEST_F(PredicateTest, InMatchesAnyOfItsValuesAndAnEmptyListMatchesNothing) {
    // The result follows the store's order, not the order of the given values, and "Z", which
    // matches no site, does no harm.
    EXPECT_THAT(match<Site>(key("code").in({"C", "A", "Z"})), ElementsAre("A", "C"));
    EXPECT_THAT(match<Site>(key("code").in({})), ElementsAre());
    EXPECT_THAT(match<Site>(key("code").in(std::vector<std::string>{})), ElementsAre());
    // Resolver 8 was written through two separate objects with the same id, yet it is found once.
    EXPECT_THAT(match<Resolver>(key("resolverId").in({8, 7})), ElementsAre("7", "8"));
    // A nullptr among the values matches an absent name, which brings in B beside Gamma.
    EXPECT_THAT(match<Site>(key("name").in({nullptr, "Gamma"})), ElementsAre("B", "C"));
    EXPECT_THAT(match<Site>(key("isVirtual").in({true})), ElementsAre("B"));
    EXPECT_THAT(match<Link>(key("protocols.protocol").in({"TCP", "IKEV"})), ElementsAre("a-tcp"));
    EXPECT_THAT(match<Site>(anyOf("protocols.protocol").in({"IKEV"})), ElementsAre("B"));
}

TEST_F(PredicateTest, TextsCanBeComparedIgnoringLetterCaseByUnicode) {
    write([](os::WriteTransaction& tx) {
        tx.add(site("ä-x", "lower"));
        // The literal is split because a hex escape takes in every hex digit that follows it:
        // without the break, the letter e would be read as part of the escape.
        tx.add(site("stra\xc3\x9f"
                    "e",
                    "sharp s"));
    });
    EXPECT_THAT(match<Site>(key("code").equalsIgnoringCase("a")), ElementsAre("A"));
    EXPECT_THAT(match<Site>(key("name").equalsIgnoringCase("gAMMA")), ElementsAre("C"));
    EXPECT_THAT(match<Site>(key("code").equalsIgnoringCase("Ä-X")), ElementsAre("ä-x"));
    EXPECT_THAT(match<Site>(key("code").equalsIgnoringCase("ä-X")), ElementsAre("ä-x"));
    // The sharp s matches a double S, so texts of different length can be equal; comparing letter
    // by letter would miss this.
    EXPECT_THAT(match<Site>(key("code").equalsIgnoringCase("STRASSE")), ElementsAre("stra\xc3\x9f"
                                                                                    "e"));
    EXPECT_THAT(match<Link>(key("protocols.protocol").equalsIgnoringCase("udp")),
                ElementsAre("a-udp", "b-udp"));
    EXPECT_THAT(match<Site>(anyOf("protocols.protocol").equalsIgnoringCase("ikev")),
                ElementsAre("B"));
    EXPECT_THAT(match<Site>(key("code").equalsIgnoringCase("x' or '1'='1")),
                ElementsAre(quoteCode));
    // Ignoring case makes sense for text only, so using it on the integer port is an error even
    // though the value looks like a number.
    const auto notText = store->objects<Site>(key("port").equalsIgnoringCase("443"));
    EXPECT_FALSE(notText.ok());
    EXPECT_EQ(key("country").equalsIgnoringCase("us").description(), "country ==[c] 'us'");
}

TEST_F(PredicateTest, ValuesAreComparedAsValuesNeverAsQueryText) {
    EXPECT_THAT(match<Site>(key("code") == quoteCode), ElementsAre(quoteCode));
    EXPECT_THAT(match<Site>(key("name") == hostileName), ElementsAre(quoteCode));
    EXPECT_THAT(match<Site>(key("code") == "%"), ElementsAre("%"));
    // Read as a wildcard, the underscore would match the one-letter codes; compared as a value it
    // finds nothing.
    EXPECT_THAT(match<Site>(key("code") == "_"), ElementsAre());
    EXPECT_THAT(match<Site>(key("code") == "' OR 1=1 --"), ElementsAre());
    EXPECT_THAT(match<Site>(key("code").in({quoteCode, "\"", "%"})), ElementsAre(quoteCode, "%"));
    EXPECT_THAT(match<Link>(key("site") == "A'; DELETE FROM Link; --"), ElementsAre());
    // The counts are unchanged after the DELETE text above, so it was never run as a statement.
    EXPECT_EQ(all<Site>().size(), 5u);
    EXPECT_EQ(all<Link>().size(), 3u);
}

TEST_F(PredicateTest, FirstAnswersTheFirstMatchInStoreOrderOrNothing) {
    EXPECT_EQ(nameOf(*firstOf<Site>(key("active") == true)), "A");
    // Both a-tcp and b-udp lead to resolver 8; the first in store order is returned.
    EXPECT_EQ(nameOf(*firstOf<Link>(key("dns.resolverId") == 8)), "a-tcp");
    EXPECT_FALSE(firstOf<Site>(key("code") == "nowhere"));
}

TEST_F(PredicateTest, APredicateThatDoesNotFitTheClassIsAnError) {
    // All of these are built without complaint and fail only when queried on Site. In the list
    // holding "A" and 1, a single value of the wrong type is enough to reject the whole predicate.
    const Predicate invalid[] = {
        key("missing") == 1,
        key("code") == 1,     // text against an integer
        key("port") == "443", // integer against text
        key("port") == 1.5,
        key("code") == nullptr, // a text that is never absent
        key("isVirtual") == "true",
        key("protocols") == "UDP",     // a list is not a value
        key("seen") == 0,              // dates are not compared
        key("code.protocol") == "UDP", // a path through a plain field
        anyOf("code") == "A",          // ANY without a list
        key("links.missing") == 1,
        key("code").in({"A", 1}),
        Predicate::equal("", "A"),
    };
    for (const Predicate& where : invalid) {
        const auto found = store->objects<Site>(where);
        // Stops the test on an unexpected success, because the next check reads the error, which
        // exists only on failure.
        ASSERT_FALSE(found.ok()) << where.description();
        EXPECT_TRUE(os::isError(found.error(), os::ObjectStoreError::InvalidPredicate))
            << where.description() << ": " << found.error().message;
    }
}

TEST_F(PredicateTest, ALinkCanBeComparedWithNothing) {
    write([](os::WriteTransaction& tx) { tx.add(link("orphan", "Z", nullptr, nullptr)); });
    // A link to a single record may be compared with nullptr, unlike a list. The three links of
    // the fixture all have a protocol, so only the new one is found.
    EXPECT_THAT(match<Link>(key("protocols") == nullptr), ElementsAre("orphan"));
}

TEST_F(PredicateTest, DescriptionsReadLikeTheQueryLanguage) {
    EXPECT_EQ((key("protocols.protocol") == "UDP" && anyOf("protocolSwitch.protocol") == "TCP")
                  .description(),
              "protocols.protocol == 'UDP' AND ANY protocolSwitch.protocol == 'TCP'");
    // Mixed types are fine here because nothing is queried: a description needs no class to check
    // the values against.
    EXPECT_EQ(key("country").in({"US", 3, true}).description(), "country IN {'US', 3, true}");
}

} // namespace
