/*
 * Applies single country entries, written as JSON, to the country service and compares the
 * reported outcomes, the recorded kinds and the stored records with what the entry's flags call
 * for. The fixture's AT is the starting point, with one city, one data centre (10), the protocol
 * UDP with two DNS links and the attribute m1=1. Records are read again after a write, so the
 * expectations are about the store and not about objects held in memory. Tests that try several
 * entries in turn call reset() between them, because the writes of one would otherwise decide the
 * result of the next. The last test uses no database and checks just how results and errors are
 * handed to a callback.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"

#include "platform/objectstore/JsonMapper.h"

using namespace zephbpc;
using testing::ElementsAre;
using testing::IsEmpty;
using Outcomes = std::vector<std::optional<DatabaseError>>;

namespace {

// Both helpers turn a result into plain values that compare and print well in a failed
// expectation.
class CountryServiceTest : public ServiceTest {
protected:
    // Gathers what the callback receives, in order. An empty list means that the callback never
    // ran, which is how a successful add or update and an ignored entry look; a successful delete
    // gives one nullopt. The callback has to run before applyCountry returns, since it writes to a
    // local variable by reference.
    Outcomes apply(const std::string& json) {
        Outcomes outcomes;
        services->countries->applyCountry(
            entry<CountryModel>(json),
            [&](std::optional<DatabaseError> outcome) { outcomes.push_back(outcome); });
        return outcomes;
    }

    // Lists the ids in stored order and keeps repeats. The marker text separates a missing country
    // from one whose list is empty.
    std::vector<std::string> dataCenters(const std::string& code) {
        std::vector<std::string> ids;
        auto stored = country(code);
        if (!stored)
            return {"(not stored)"};
        for (const auto& dc : stored->dataCenters)
            ids.push_back(std::to_string(dc->dataCenterId));
        return ids;
    }
};

// Stored state x flags -> writes, outcomes and recorded kinds. AT is stored, BE is not.
TEST_F(CountryServiceTest, FlagsAgainstTheStoredState) {
    // Tells three states apart: a stored name, a stored country without a name, and no country at
    // all.
    const auto name = [this](const std::string& code) {
        auto stored = country(code);
        return stored ? stored->name.value_or("(none)") : "(not stored)";
    };
    // One entry and its expected effect. A failAt of 0 arms no failure. With 1 the country's own
    // save or delete fails in the plain rows, but in the last row the attribute write takes the
    // failure and the country's save after it goes through.
    struct Row {
        const char* name;
        std::string entry;
        int failAt;
        Outcomes outcomes;
        std::vector<Kind> kinds;
        std::string nameOfAT;
        std::string nameOfBE;
    };
    // Expected once for a country whose own save or delete succeeded, and also when just a nested
    // attribute write failed.
    const Kind kind = Kind::ZephCountry;
    // The flags have a precedence here: added wins over deleted, and so does updated. The entry
    // "at" with added and deleted set therefore leaves Austria in place, because added does
    // nothing for a stored code and deleted is not looked at.
    const Row rows[] = {
        {"no flag",
         R"({"country": "AT", "name": "X", "updated": false})",
         0,
         {},
         {},
         "Austria",
         "(not stored)"},
        {"added",
         R"({"country": "BE", "name": "Belgium", "added": true})",
         0,
         {},
         {kind},
         "Austria",
         "Belgium"},
        {"added for a stored code, in lower case",
         R"({"country": "at", "name": "X", "added": true, "deleted": true})",
         0,
         {},
         {},
         "Austria",
         "(not stored)"},
        {"updated",
         R"({"country": "AT", "name": "Österreich", "updated": true})",
         0,
         {},
         {kind},
         "Österreich",
         "(not stored)"},
        {"updated, not stored",
         R"({"country": "BE", "name": "X", "updated": true})",
         0,
         {},
         {},
         "Austria",
         "(not stored)"},
        {"updated and deleted: updated, kept",
         R"({"country": "at", "name": "X", "updated": true, "deleted": true})",
         0,
         {},
         {kind},
         "X",
         "(not stored)"},
        {"deleted",
         R"({"country": "at", "deleted": true})",
         0,
         {std::nullopt},
         {kind},
         "(not stored)",
         "(not stored)"},
        {"deleted, not stored",
         R"({"country": "BE", "deleted": true})",
         0,
         {},
         {},
         "Austria",
         "(not stored)"},
        {"added, the save fails",
         R"({"country": "BE", "added": true})",
         1,
         {DatabaseError::Country},
         {},
         "Austria",
         "(not stored)"},
        {"updated, the save fails",
         R"({"country": "AT", "name": "X", "updated": true})",
         1,
         {DatabaseError::Country},
         {},
         "Austria",
         "(not stored)"},
        {"deleted, the delete fails",
         R"({"country": "AT", "deleted": true})",
         1,
         {DatabaseError::Country},
         {},
         "Austria",
         "(not stored)"},
        {"updated, an attribute write fails and the rest goes on",
         R"({"country": "AT", "name": "X", "updated": true,
             "custom_attributes": [{"id": "m1", "value": 2, "updated": true}]})",
         1,
         {DatabaseError::Country},
         {kind},
         "X",
         "(not stored)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the "deleted" row would leave no AT for the rows after it.
        reset();
        if (row.failAt)
            failWrite(row.failAt);
        EXPECT_EQ(apply(row.entry), row.outcomes);
        EXPECT_EQ(kinds(), row.kinds);
        EXPECT_EQ(name("AT"), row.nameOfAT);
        EXPECT_EQ(name("BE"), row.nameOfBE);
    }
    // The failed attribute write of the last row left the attribute as it was.
    EXPECT_THAT(attributes(country("AT")->custom_attributes), ElementsAre("m1=1"));
}

// For an added country the flags on nested entries have no effect; an entry counts if the record
// it names is stored. Data centre 99, protocol NOPE and DNS entries 99 and 77 are unknown and are
// dropped without an outcome being reported.
TEST_F(CountryServiceTest, AnAddedCountryTakesWhatIsStoredAndSkipsTheRest) {
    EXPECT_THAT(apply(R"({"country": "BE", "name": "Belgium", "added": true, "rank": 2,
        "latitude": 50.8, "smart_dialing_supported": true, "is_virtual": 1,
        "data_centers": [{"id": 11, "deleted": true}, {"id": 99}, {"id": 11}],
        "custom_attributes": [{"id": "m2", "value": 42}, {"id": "nope", "value": "x"},
                              {"id": "m1", "value": -7}, {"id": "m1"}],
        "protocols": [
            {"protocol": "udp", "deleted": true, "dns": [
                {"dns_id": 1, "api_endpoint": 9, "port_number": 53, "configuration_version": 12,
                 "multiport_supported": true},
                {"dns_id": 99},
                {"dns_id": 2, "configuration_version": "v-2"}]},
            {"protocol": "NOPE", "dns": [{"dns_id": 1}]},
            {"protocol": "TCP", "dns": [{"dns_id": 77}]}]})"),
                IsEmpty());
    auto be = country("BE");
    ASSERT_TRUE(be);
    EXPECT_EQ(be->country, "BE");
    EXPECT_EQ(be->rank, 2);
    EXPECT_EQ(be->latitude, 50.8);
    EXPECT_TRUE(be->isSmartDialingSupported);
    EXPECT_FALSE(be->isVirtual); // never read
    // The entry does not send this field, and it is stored as empty text rather than as null.
    EXPECT_EQ(be->acknowledgement_server, "");
    // Data centre 11 is listed once for each of its two entries, although the first is flagged
    // deleted.
    EXPECT_THAT(dataCenters("BE"), ElementsAre("11", "11"));
    // Unlike unknown data centres, an attribute with the unknown id "nope" is kept and shows as
    // "-". Numbers are stored as text, and an entry without a value gets an empty one.
    EXPECT_THAT(attributes(be->custom_attributes), ElementsAre("m2=42", "-=x", "m1=-7", "m1="));
    // The stored id is a new one of 36 characters and not the short id that the entry sent.
    for (const auto& attribute : be->custom_attributes)
        EXPECT_EQ(attribute->customAttributeId.size(), 36u);
    // Protocols that are stored, each after its links; a known protocol without known DNS
    // entries is still listed.
    ASSERT_EQ(be->protocols.size(), 2u);
    // Found by the lower-case "udp" of the entry. The list follows the order of the entries.
    EXPECT_EQ(be->protocols[0]->protocol, "UDP");
    EXPECT_EQ(be->protocols[1]->protocol, "TCP");
    // Four DNS ids are sent under known protocols: 1, 99 and 2 for UDP and 77 for TCP. Just 1 and
    // 2 are stored, which makes two links.
    ASSERT_EQ(be->countryProtocolDns.size(), 2u);
    const auto& first = *be->countryProtocolDns[0];
    EXPECT_EQ(first.country, "BE");
    EXPECT_EQ(first.dns->dnsid, 1);
    EXPECT_EQ(first.protocols->protocol, "UDP");
    EXPECT_EQ(first.api_endpoint, 9);
    EXPECT_EQ(first.port_number, 53);
    EXPECT_TRUE(first.multiport_supported);
    // Sent as the number 12; the field holds text, so both a number and a string such as "v-2" are
    // accepted.
    EXPECT_EQ(first.configuration_version, "12");
    // Active even though the protocol entry was flagged deleted.
    EXPECT_TRUE(first.active);
    const auto& second = *be->countryProtocolDns[1];
    EXPECT_EQ(second.dns->dnsid, 2);
    // A number that the entry leaves out is stored as 0.
    EXPECT_EQ(second.api_endpoint, 0);
    EXPECT_EQ(second.configuration_version, "v-2");
    // The stored records it links were not rewritten.
    EXPECT_EQ(ProtocolsRepository().findProtocol("UDP")->port_number, 1194);
}

// On an update the nested flags do count, and the entry's code and rank are ignored: "at" and 9
// leave AT and 3 as they were.
TEST_F(CountryServiceTest, AnUpdateKeepsCodeRankAndProtocolListAndChangesDataCentres) {
    EXPECT_THAT(apply(R"({"country": "at", "name": "Österreich", "rank": 9, "latitude": 1.5,
        "updated": true,
        "data_centers": [{"id": 11, "added": true}, {"id": 10, "added": true},
                         {"id": 12, "updated": true}, {"id": 99, "added": true},
                         {"id": 10, "added": true, "deleted": true},
                         {"id": 12, "deleted": true}],
        "protocols": [{"protocol": "TCP", "added": true, "dns": [{"dns_id": 3}]}]})"),
                IsEmpty());
    auto at = country("AT");
    EXPECT_EQ(at->country, "AT");
    EXPECT_EQ(at->name, "Österreich");
    EXPECT_EQ(at->rank, 3);
    EXPECT_EQ(at->latitude, 1.5);
    EXPECT_EQ(at->acknowledgement_server, "");
    // Starting from 10: 11 is added, 99 is unknown, and 12 is neither added by its updated flag
    // nor there to be deleted. The later entry for 10 has added and deleted set, and the deletion
    // takes effect, so just 11 is left. This differs from the country's own flags, where added
    // wins.
    EXPECT_THAT(dataCenters("AT"), ElementsAre("11"));
    // The protocol list stays; the added protocol got its link.
    ASSERT_EQ(at->protocols.size(), 1u);
    EXPECT_EQ(at->protocols[0]->protocol, "UDP");
    // The two stored links come first and the new one is appended, hence index 2 below.
    ASSERT_EQ(at->countryProtocolDns.size(), 3u);
    EXPECT_EQ(at->countryProtocolDns[2]->protocols->protocol, "TCP");
    EXPECT_EQ(at->cities.size(), 1u);
}

// An update whose nested entries carry no flag (a whole entry as sent, or flags set false)
// changes the country's own fields and leaves its cities, lists and links exactly as stored.
TEST_F(CountryServiceTest, AnUpdateOfItsOwnFieldsKeepsEveryListAsStored) {
    // The first variant sends no nested lists, the second sends them without a flag that counts.
    // DNS entry 3 does say added, but its protocol carries no flag, and without one the protocol's
    // DNS entries are not applied.
    const std::string members[] = {
        "",
        R"(, "data_centers": [{"id": 11}, {"id": 10, "added": false}],
             "custom_attributes": [{"id": "m1", "value": 9}, {"id": "m2", "value": 1}],
             "protocols": [{"protocol": "TCP", "dns": [{"dns_id": 3, "added": true}]},
                           {"protocol": "UDP", "deleted": false}])",
    };
    for (const std::string& nested : members) {
        SCOPED_TRACE(nested);
        reset();
        // Taken before the update and then changed by hand in the fields that should differ, so
        // that comparing the whole dictionary also catches a change in a field nobody thought of.
        platform::json::Json expected = platform::objectstore::toDictionary(*country("AT"));
        EXPECT_THAT(apply(R"({"country": "at", "name": "Österreich", "latitude": 1.5,
            "smart_dialing_supported": true, "acknowledgement_server": "ack", "updated": true)" +
                          nested + "}"),
                    IsEmpty());
        EXPECT_THAT(kinds(), ElementsAre(Kind::ZephCountry));
        expected["name"] = "Österreich";
        expected["latitude"] = 1.5;
        // Not sent, so the update writes 0.0. An update replaces the country's own fields as a
        // whole instead of merging those present.
        expected["longitude"] = 0.0;
        expected["isSmartDialingSupported"] = true;
        expected["acknowledgement_server"] = "ack";
        EXPECT_EQ(platform::objectstore::toDictionary(*country("AT")), expected);
    }
}

// Entries are applied in order to the stored m1=1.
TEST_F(CountryServiceTest, CustomAttributesOfAChangedCountry) {
    EXPECT_THAT(apply(R"({"country": "AT", "updated": true, "custom_attributes": [
        {"id": "m1", "value": 2, "added": true},
        {"id": "m2", "value": "8", "added": true},
        {"id": "zz", "value": 1, "updated": true},
        {"id": "m2", "deleted": true},
        {"id": "m1", "value": 3}]})"),
                IsEmpty());
    // The added entry for m1 finds it stored and changes its value to 2, and the later one without
    // a flag is ignored. The unknown zz adds nothing. Deleting m2 leaves it in the list, switched
    // off, with its value.
    EXPECT_THAT(attributes(country("AT")->custom_attributes), ElementsAre("m1=2", "m2=8 off"));

    reset();
    apply(R"({"country": "AT", "updated": true, "custom_attributes": [
        {"id": "m1", "deleted": true}, {"id": "m1", "updated": true}]})");
    // The deletion switches m1 off and the update switches it on again. The update sends no value,
    // so the stored 1 is kept.
    EXPECT_THAT(attributes(country("AT")->custom_attributes), ElementsAre("m1=1"));
}

TEST_F(CountryServiceTest, ProtocolsOfAChangedCountry) {
    apply(R"({"country": "AT", "updated": true, "protocols": [
        {"protocol": "udp", "updated": true, "dns": [
            {"dns_id": 1, "deleted": true, "api_endpoint": 7},
            {"dns_id": 2, "updated": true, "configuration_version": 4},
            {"dns_id": 3, "added": true},
            {"dns_id": 99, "added": true}]}]})");
    // A deleted link stays stored and is marked inactive, yet it still takes the other values of
    // its entry, here the endpoint 7.
    auto one = link<CountryProtocolDns>("at-udp-1");
    EXPECT_FALSE(one->active);
    EXPECT_EQ(one->api_endpoint, 7);
    EXPECT_EQ(one->configuration_version, "c1"); // absent: kept
    auto two = link<CountryProtocolDns>("at-udp-2");
    EXPECT_TRUE(two->active);
    // An endpoint that is not sent becomes 0, whereas a missing configuration_version keeps the
    // stored text, as the first link shows.
    EXPECT_EQ(two->api_endpoint, 0);
    EXPECT_EQ(two->configuration_version, "4");
    // Two stored links and the new one for DNS entry 3. The inactive link still counts, and 99
    // matches no record.
    EXPECT_EQ(country("AT")->countryProtocolDns.size(), 3u);

    reset();
    apply(
        R"({"country": "AT", "updated": true, "protocols": [{"protocol": "UDP", "deleted": true}]})");
    // A protocol flagged deleted needs no DNS list: both of its links for this country are
    // switched off, while the protocol itself stays in the country's list.
    EXPECT_FALSE(link<CountryProtocolDns>("at-udp-1")->active);
    EXPECT_FALSE(link<CountryProtocolDns>("at-udp-2")->active);
    EXPECT_EQ(country("AT")->protocols.size(), 1u);
}

TEST_F(CountryServiceTest, ADeletedCountryLeavesItsLinksAndAttributesStored) {
    // Counted before the delete, so that the comparison below does not depend on how many
    // attributes the fixture stores.
    const auto attributeCount = all<CustomAttributeObjects>().size();
    EXPECT_THAT(apply(R"({"country": "AT", "deleted": true})"), ElementsAre(std::nullopt));
    EXPECT_FALSE(country("AT"));
    EXPECT_TRUE(link<CountryProtocolDns>("at-udp-1"));
    EXPECT_EQ(all<CustomAttributeObjects>().size(), attributeCount);
    // The groupings that listed it no longer do.
    EXPECT_TRUE(PackageRepository().findPackage("basic")->countries.empty());
}

// A country stored under a lower-case code (a document may send one) is found by later
// entries, whatever their case.
TEST_F(CountryServiceTest, ALowerCaseCodeIsFoundForUpdateAndDelete) {
    apply(R"({"country": "be", "name": "Belgium", "added": true})");
    // The code is stored as it was sent; ignoring case is left to the lookup.
    EXPECT_EQ(country("BE")->country, "be");
    apply(R"({"country": "BE", "name": "België", "updated": true})");
    EXPECT_EQ(country("be")->name, "België");
    // AT and "be". A third record would mean that the update under "BE" had missed the stored one
    // and added another.
    EXPECT_EQ(all<Country>().size(), 2u);
    EXPECT_THAT(apply(R"({"country": "Be", "deleted": true})"), ElementsAre(std::nullopt));
    EXPECT_FALSE(country("be"));
}

// These two calls return their outcome directly instead of through a callback: nullopt for
// success, otherwise the error.
TEST_F(CountryServiceTest, TheCityListIsReplacedOrExtendedInOneWrite) {
    auto at = country("AT");
    EXPECT_EQ(services->countries->replaceCities(at, {}), std::nullopt);
    EXPECT_TRUE(country("AT")->cities.empty());

    auto vienna = city(100);
    // Read again because the object from above was loaded before its city list was emptied.
    at = country("AT");
    // Fails the next write alone, so the same linkCity call succeeds when it is repeated below.
    failWrite();
    EXPECT_EQ(services->countries->linkCity(at, vienna), DatabaseError::Country);
    EXPECT_TRUE(country("AT")->cities.empty());
    EXPECT_EQ(services->countries->linkCity(at, vienna), std::nullopt);
    at = country("AT");
    ASSERT_EQ(at->cities.size(), 1u);
    EXPECT_EQ(services->countries->linkCity(at, vienna), std::nullopt); // listed: no write
    EXPECT_EQ(country("AT")->cities.size(), 1u);
    EXPECT_EQ(at->name, "Austria");
    // Changing the city list records no kind, in contrast to applying an entry.
    EXPECT_TRUE(kinds().empty());
}

// The callback has to run exactly once, with either a result or an error, whatever the read gave.
TEST(CountryServiceAdapters, AnswerOnceWithTheListOr7301) {
    using zephcore::ZephCountry;
    auto withCode = std::make_shared<ZephCountry>();
    withCode->country = "AT";
    auto withoutCode = std::make_shared<ZephCountry>();
    // An empty code counts as no country, so this model is answered with an error although the
    // pointer is set.
    withoutCode->country = "";
    auto readError = std::make_shared<BaseException>(77301, repositoryExceptionDomain);
    // The field answered says that the list is passed on; inner says that the error handed over
    // wraps the read error.
    struct Row {
        std::optional<std::vector<std::shared_ptr<ZephCountry>>> list;
        BaseExceptionPtr error;
        bool answered;
        bool inner;
    };
    // An empty list and a missing list both end in 7301 without an inner error. A read error wins
    // even when a list came with it.
    const Row rows[] = {
        {std::vector{withCode}, nullptr, true, false},
        {std::vector<std::shared_ptr<ZephCountry>>{}, nullptr, false, false},
        {std::nullopt, nullptr, false, false},
        {std::vector{withCode}, readError, false, true},
    };
    for (const Row& row : rows) {
        int calls = 0;
        CountryService::forwardCountries(row.list, row.error, [&](auto list, ZephExceptionPtr e) {
            ++calls;
            EXPECT_EQ(list.has_value(), row.answered);
            EXPECT_EQ(e == nullptr, row.answered);
            if (e) {
                EXPECT_EQ(e->errorCode, 7301);
                EXPECT_EQ(e->errorMessage, "Get inventory failed");
                EXPECT_EQ(e->innerBaseException(), row.inner ? readError : nullptr);
            }
        });
        EXPECT_EQ(calls, 1);
    }
    // The types are spelled out because a braced list in a range-based for needs one common tuple
    // type, and a bare nullptr would deduce another.
    for (const auto& [model, error, answered] :
         {std::tuple{withCode, BaseExceptionPtr(), true},
          std::tuple{withoutCode, BaseExceptionPtr(), false},
          std::tuple{std::shared_ptr<ZephCountry>(), BaseExceptionPtr(), false},
          std::tuple{withCode, BaseExceptionPtr(readError), false}}) {
        int calls = 0;
        CountryService::forwardCountry(model, error, [&](auto country, ZephExceptionPtr e) {
            ++calls;
            EXPECT_EQ(country != nullptr, answered);
            EXPECT_EQ(e == nullptr, answered);
            if (e) {
                // The very pointer passed in, so it is null when the model is missing or has an
                // empty code.
                EXPECT_EQ(e->innerBaseException(), error);
            }
        });
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
