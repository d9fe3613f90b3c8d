/*
 * Checks how a city entry from a JSON message changes the stored city, its data centres, custom
 * attributes and protocol links. A table covers the flags against a stored and a missing city,
 * including writes that fail; separate tests then follow the nested lists through an add, an
 * update and a delete. The entries go through `applyCity`, which changes the database and the two
 * counters, and the tests read the city back to judge the result. The last test needs no database
 * and covers how repository errors are converted for callers.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Protocols.h"

#include "platform/objectstore/JsonMapper.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class CityServiceTest : public ServiceTest {
protected:
    void apply(const std::string& json, int& processed, int& failures) {
        services->cities->applyCity(entry<CityModel>(json), processed, failures);
    }
    // For tests that look only at the stored result; the counts are dropped.
    void apply(const std::string& json) {
        int processed = 0;
        int failures = 0;
        apply(json, processed, failures);
    }
    // Tells a missing city from one stored without a name, since rows expect both cases.
    std::string nameOf(std::int64_t cityId) {
        auto stored = city(cityId);
        return stored ? stored->name.value_or("(none)") : "(not stored)";
    }
};

// Stored state x flags -> writes, counts and recorded kinds. City 100 is stored, 200 is not.
TEST_F(CityServiceTest, FlagsAgainstTheStoredState) {
    // Among the flags, added is looked at before deleted, and updated also wins over deleted: a
    // stored city sent as added and deleted stays untouched, and one sent as updated and deleted
    // is updated and kept. As with the counts, a failed write of the city itself raises neither,
    // while a nested failure raises the failure count and the city is still processed.
    const Kind kind = Kind::ZephCity;
    const auto named = [this](std::int64_t id, std::string name) {
        return [this, id, name] { EXPECT_EQ(nameOf(id), name); };
    };
    run(
        {
            {"no flag", R"({"id": 100, "name": "X"})", 0, 0, 0, {}, named(100, "Vienna")},
            {"added",
             R"({"id": 200, "name": "Graz", "country": "AT", "added": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // The country is kept as a code only; `countryId` remains 0 even though the
                 // country was found.
                 EXPECT_EQ(city(200)->name, "Graz");
                 EXPECT_EQ(city(200)->country, "AT");
                 EXPECT_EQ(city(200)->countryId, 0);
             }},
            {"added with a lower-case code: stored as sent",
             R"({"id": 200, "country": "at", "added": true})",
             0,
             1,
             0,
             {kind},
             [this] { EXPECT_EQ(city(200)->country, "at"); }},
            {"added, its country is not stored: stored without, one failure",
             R"({"id": 200, "country": "XX", "added": true})",
             0,
             1,
             1,
             {kind},
             [this] { EXPECT_EQ(city(200)->country, std::nullopt); }},
            {"added without id: stored as 0",
             R"({"country": "AT", "added": true})",
             0,
             1,
             0,
             {kind},
             named(0, "(none)")},
            {"added for a stored id",
             R"({"id": 100, "name": "X", "added": true, "deleted": true})",
             0,
             0,
             0,
             {},
             named(100, "Vienna")},
            {"updated: the stored country's code",
             R"({"id": 100, "name": "Wien", "country": "at", "updated": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // An update takes the code from the stored country record, so "at" in the message
                 // ends up as "AT". An added city keeps the spelling that was sent, as the
                 // lower-case row above shows.
                 EXPECT_EQ(city(100)->name, "Wien");
                 EXPECT_EQ(city(100)->country, "AT");
             }},
            {"updated without a name, unknown country: name cleared, country kept",
             R"({"id": 100, "country": "XX", "updated": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // The two fields are treated differently: a name that is absent clears the stored
                 // one, but a country that cannot be found leaves the old code in place and is not
                 // counted as a failure. For an added city the same unknown code does count as
                 // one.
                 EXPECT_EQ(city(100)->name, std::nullopt);
                 EXPECT_EQ(city(100)->country, "AT");
             }},
            {"updated, not stored",
             R"({"id": 200, "updated": true})",
             0,
             0,
             0,
             {},
             named(200, "(not stored)")},
            {"updated and deleted: updated, kept",
             R"({"id": 100, "name": "Wien", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {kind},
             named(100, "Wien")},
            {"deleted",
             R"({"id": 100, "deleted": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // The city's link records outlive it, so the link must still be found after the
                 // delete.
                 EXPECT_EQ(nameOf(100), "(not stored)");
                 EXPECT_TRUE(link<CityProtocolDns>("c100-udp-1"));
             }},
            {"deleted, not stored", R"({"id": 200, "deleted": true})", 0, 0, 0, {}},
            {"added, the insert fails",
             R"({"id": 200, "country": "AT", "added": true})",
             1,
             0,
             0,
             {},
             named(200, "(not stored)")},
            {"updated, the insert fails",
             R"({"id": 100, "name": "X", "updated": true})",
             1,
             0,
             0,
             {},
             named(100, "Vienna")},
            {"deleted, the delete fails",
             R"({"id": 100, "deleted": true})",
             1,
             0,
             0,
             {},
             named(100, "Vienna")},
            {"updated, an attribute write fails and the rest goes on",
             R"({"id": 100, "name": "Wien", "updated": true,
                 "custom_attributes": [{"id": "m1", "value": 5, "deleted": true}]})",
             1,
             1,
             1,
             {kind},
             [this] {
                 // The attribute's removal failed, so it keeps its old value, yet the new name was
                 // stored.
                 EXPECT_EQ(nameOf(100), "Wien");
                 EXPECT_THAT(attributes(city(100)->custom_attributes), ElementsAre("m1=1"));
             }},
            {"updated, a link write fails and the rest goes on",
             R"({"id": 100, "updated": true, "protocols": [{"protocol": "UDP", "deleted": true}]})",
             1,
             1,
             1,
             {kind},
             [this] {
                 // Deleting the protocol without naming any dns switches off the city's UDP links
                 // one write at a time. The first write fails, so that link stays active, and the
                 // second link is still switched off.
                 EXPECT_TRUE(link<CityProtocolDns>("c100-udp-1")->active);
                 EXPECT_FALSE(link<CityProtocolDns>("c100-udp-2")->active);
             }},
        },
        [this](const std::string& json, int& processed, int& failures) {
            apply(json, processed, failures);
        });
}

// Nested entries of an added city are linked by looking up stored records, whatever flags they
// carry.
TEST_F(CityServiceTest, AnAddedCityLinksWhatIsStored) {
    apply(R"({"id": 200, "country": "AT", "added": true,
        "data_centers": [{"id": 11}, {"id": 99}, {"id": 12, "deleted": true}],
        "custom_attributes": [{"id": "m2", "value": 8}, {"id": "nope"}],
        "protocols": [{"protocol": "tcp", "dns": [{"dns_id": 3, "api_endpoint": 4}, {"dns_id": 9}]},
                      {"protocol": "NOPE", "dns": [{"dns_id": 1}]}]})");
    auto graz = city(200);
    // Of the three ids sent, 99 is unknown and skipped. 12 is linked in spite of its deleted flag,
    // because such flags matter only when a stored city is updated. That leaves 11 and 12, in the
    // order sent.
    ASSERT_EQ(graz->data_centers.size(), 2u);
    EXPECT_EQ(graz->data_centers[1]->dataCenterId, 12);
    // An attribute with an unknown id is not dropped as an unknown data centre is: it stays in the
    // list as an entry without id or value, which the helper shows as "-=".
    EXPECT_THAT(attributes(graz->custom_attributes), ElementsAre("m2=8", "-="));
    ASSERT_EQ(graz->protocols.size(), 1u);
    // One link remains out of three dns entries: dns 9 is unknown, and the entry under "NOPE"
    // falls away together with its protocol.
    ASSERT_EQ(graz->cityProtocolDns.size(), 1u);
    EXPECT_EQ(graz->cityProtocolDns[0]->cityId, 200);
    EXPECT_EQ(graz->cityProtocolDns[0]->api_endpoint, 4);
    EXPECT_EQ(graz->cityProtocolDns[0]->configuration_version, "");
    // Its country's city list is the apply's link step's business.
    EXPECT_EQ(country("AT")->cities.size(), 1u);
}

// Sends nested entries with mixed flags to a stored city and reads back what each list has become.
TEST_F(CityServiceTest, AnUpdateChangesDataCentresAndLinksButNotItsProtocols) {
    apply(R"({"id": 100, "updated": true,
        "data_centers": [{"id": 10, "deleted": true}, {"id": 11, "added": true},
                         {"id": 11, "added": true}, {"id": 12, "deleted": true},
                         {"id": 12, "updated": true}],
        "protocols": [{"protocol": "UDP", "updated": true, "dns": [
            {"dns_id": 2, "updated": true}, {"dns_id": 1, "deleted": true},
            {"dns_id": 3, "added": true, "api_endpoint": 6}]}]})");
    auto vienna = city(100);
    ASSERT_EQ(vienna->data_centers.size(), 2u); // each added entry checks the stored city
    EXPECT_EQ(vienna->data_centers[0]->dataCenterId, 11);
    // Changing links under a protocol does not touch the city's own protocol list.
    EXPECT_EQ(vienna->protocols.size(), 1u);
    EXPECT_TRUE(link<CityProtocolDns>("c100-udp-2")->active);
    // A deleted link is marked inactive, not removed. The count below is therefore the two
    // existing links plus the added one, 2 + 1 = 3, with the new link last.
    EXPECT_FALSE(link<CityProtocolDns>("c100-udp-1")->active);
    ASSERT_EQ(vienna->cityProtocolDns.size(), 3u);
    EXPECT_EQ(vienna->cityProtocolDns[2]->api_endpoint, 6);
}

// An update whose nested entries carry no flag changes the city's name (and country, when
// stored) and leaves its lists and links exactly as stored; a delete needs nothing more.
TEST_F(CityServiceTest, AnUpdateOfItsOwnFieldsKeepsEveryListAsStored) {
    // Taken before the update as a separate copy of all the city's fields, so a change in any list
    // shows up in the comparison below, not only in the lists a test thought to name.
    platform::json::Json expected = platform::objectstore::toDictionary(*city(100));
    int processed = 0;
    int failures = 0;
    // The dns entry is flagged as added, but its protocol carries no flag, so the link is not
    // made. The unknown country "zz" leaves the stored code alone.
    apply(R"({"id": 100, "name": "Wien", "country": "zz", "updated": true,
        "data_centers": [{"id": 11}], "custom_attributes": [{"id": "m2", "value": 1}],
        "protocols": [{"protocol": "TCP", "dns": [{"dns_id": 3, "added": true}]}]})",
          processed, failures);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(failures, 0);
    // The name is the one difference allowed between the copy and the stored city.
    expected["name"] = "Wien";
    EXPECT_EQ(platform::objectstore::toDictionary(*city(100)), expected);

    // Uses the same counters again: processed goes from 1 to 2, which shows that applying an entry
    // adds to the count and does not reset it.
    apply(R"({"id": 100, "deleted": true})", processed, failures);
    EXPECT_EQ(processed, 2);
    EXPECT_FALSE(city(100));
    // The city must also be gone from its country's list, not just from the lookup by id.
    EXPECT_TRUE(country("AT")->cities.empty());
}

TEST(CityServiceAdapter, ErrorsBecome7301AndResultsPassUnchanged) {
    auto readError = std::make_shared<BaseException>(77301, repositoryExceptionDomain);
    int calls = 0;
    // An absent result without an error is passed on as it is; the adapter must not turn it into a
    // failure.
    CityService::forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>>(),
                               nullptr, [&](auto list, ZephExceptionPtr error) {
                                   ++calls;
                                   EXPECT_FALSE(list);
                                   EXPECT_FALSE(error);
                               });
    // Passes a result and an error together: the error wins and the caller receives no city. The
    // original error stays reachable as the inner exception, the very same object, so its code
    // 77301 is not lost behind 7301.
    CityService::forwardResult(std::make_shared<zephcore::ZephCity>(), readError,
                               [&](auto result, ZephExceptionPtr error) {
                                   ++calls;
                                   EXPECT_FALSE(result);
                                   ASSERT_TRUE(error);
                                   EXPECT_EQ(error->errorCode, 7301);
                                   EXPECT_EQ(error->errorDomain, "ZephException");
                                   EXPECT_EQ(error->innerBaseException(), readError);
                               });
    // One callback for each of the two calls; without the count, a callback that was skipped would
    // go unnoticed.
    EXPECT_EQ(calls, 2);
}

} // namespace
