/*
 * Checks the conversion between stored records and core models in both directions, including what
 * a caller's completion receives. Reads go from a predicate and the active filter through the
 * records' JSON form to models; writes go from models to records, either handed back to the caller
 * or stored in one transaction. Failures in decoding, encoding, opening and committing each have
 * their own error code. The cases also require one completion call per request and no partial list
 * after a failure.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <filesystem>

using namespace zephbpc;
namespace os = platform::objectstore;
using platform::json::Json;
using testing::ElementsAre;
using zephcore::ZephCountry;
using zephcore::ZephProtocol;

namespace {

using databasetest::country;

// A core model that cannot be decoded from the record whose country is "BAD", and that cannot
// be encoded when its country is "UNENCODABLE".
struct PickyModel {
    std::optional<std::string> country;
    static std::shared_ptr<PickyModel> fromJson(const Json& json) {
        auto model = std::make_shared<PickyModel>();
        model->country = platform::json::optString(json, "country");
        // A missing country compares unequal to "BAD", so such a record decodes without an error.
        if (model->country == "BAD")
            throw platform::json::DecodeError("country", "not a country");
        return model;
    }
    Json toJson() const {
        if (country == "UNENCODABLE")
            throw platform::json::DecodeError("country", "cannot be encoded");
        // The country must be set by the time a model is encoded, since the optional is
        // dereferenced here.
        return Json{{"country", *country}};
    }
};

// What a completion delivered. Slugs without a value mean that no list arrived, while an empty
// list means a successful read that matched nothing.
struct Outcome {
    int calls = 0;
    std::optional<std::vector<std::string>> slugs;
    BaseExceptionPtr error;
};

// Runs one read and flattens its result to slugs. The callback writes into a local variable that
// is returned straight away, so it depends on fetchCoreModels() completing before it returns.
template <class M> Outcome fetchCountries(std::optional<bool> active, os::Predicate where = {}) {
    Outcome outcome;
    BaseRepository::fetchCoreModels<Country, M>(
        where, active, [&](auto models, BaseExceptionPtr error) {
            ++outcome.calls;
            outcome.error = std::move(error);
            if (!models)
                return;
            // Creates the list before the loop, so that a result without models becomes an empty
            // list and is not mistaken for a missing one.
            outcome.slugs.emplace();
            for (const auto& model : *models)
                outcome.slugs->push_back(model->country.value_or("-"));
        });
    return outcome;
}

class CoreModelConversion : public DatabaseTest {};

TEST_F(CoreModelConversion, ReadsActiveRecordsInTheDatabasesOrder) {
    Outcome empty = fetchCountries<ZephCountry>(true);
    EXPECT_EQ(empty.calls, 1);
    EXPECT_THAT(empty.slugs, testing::Optional(testing::IsEmpty()));
    EXPECT_EQ(empty.error, nullptr);

    // Deliberately not in alphabetical order, so a read that sorted by slug would be noticed. DE
    // is the inactive one.
    store(std::vector{country("SE"), country("DE", false), country("AT")});
    EXPECT_THAT(fetchCountries<ZephCountry>(true).slugs,
                testing::Optional(ElementsAre("SE", "AT")));
    // Passing false returns active and inactive records alike, just as nullopt does below.
    EXPECT_THAT(fetchCountries<ZephCountry>(false).slugs,
                testing::Optional(ElementsAre("SE", "DE", "AT")));
    EXPECT_THAT(fetchCountries<ZephCountry>(std::nullopt).slugs,
                testing::Optional(ElementsAre("SE", "DE", "AT")));
    // The predicate and the active filter must both hold. DE matches the first and fails the
    // second, so the list is empty, and there is still a list.
    EXPECT_THAT(fetchCountries<ZephCountry>(true, os::key("country") == "DE").slugs,
                testing::Optional(testing::IsEmpty()));
}

TEST_F(CoreModelConversion, ARecordThatDoesNotDecodeEndsTheReadWithOneAnswer) {
    // The bad record sits in the middle: SE can be decoded before it, yet must not be delivered on
    // its own.
    store(std::vector{country("SE"), country("BAD"), country("AT")});
    Outcome outcome = fetchCountries<PickyModel>(true);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.slugs, std::nullopt); // no partial list
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->errorCode, 77301);
    EXPECT_EQ(outcome.error->errorDomain, "RepositoryException");
    // The errors are nested three deep: 77301 for the read, 77306 for the mapping inside it, and
    // the underlying error innermost.
    auto inner = outcome.error->innerBaseException();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->errorCode, 77306);
    EXPECT_EQ(inner->errorMessage, "Database mapping to Zeph model failed");
    ASSERT_NE(inner->innerError(), nullptr);
}

TEST_F(CoreModelConversion, WithoutADatabaseTheReadAnswers77310Once) {
    std::filesystem::create_directories(dir / "default.realm"); // a folder: it never opens
    // Keeps whatever the failing open prints out of the test's output. The captured text is
    // dropped, as the checks concern the completion alone.
    testing::internal::CaptureStdout();
    Outcome outcome = fetchCountries<ZephCountry>(true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.slugs, std::nullopt);
    ASSERT_NE(outcome.error, nullptr);
    // A database that cannot be opened is told apart from a record that cannot be decoded, which
    // gives 77301.
    EXPECT_EQ(outcome.error->errorCode, 77310);
}

TEST_F(CoreModelConversion, CyclicProtocolSwitchesConvertAndEnd) {
    auto udp = std::make_shared<Protocols>();
    udp->protocol = "UDP";
    auto tcp = std::make_shared<Protocols>();
    tcp->protocol = "TCP";
    // The two records point at each other, so a conversion that followed the links without a stop
    // would recurse forever.
    udp->protocolSwitch = {tcp};
    tcp->protocolSwitch = {udp};
    store(udp);
    // Two objects that hold each other by shared_ptr would never be freed, so the cycle in memory
    // is broken once the records are stored. The stored links remain, as the checks below show.
    udp->protocolSwitch.clear();

    std::optional<std::vector<std::shared_ptr<ZephProtocol>>> protocols;
    BaseRepository::fetchCoreModels<Protocols, ZephProtocol>(
        {}, true, [&](auto models, BaseExceptionPtr error) {
            EXPECT_EQ(error, nullptr);
            protocols = std::move(models);
        });
    ASSERT_TRUE(protocols);
    // Just UDP was passed to store(), and TCP was stored along with it through the link.
    ASSERT_EQ(protocols->size(), 2u);
    const auto& first = *(*protocols)[0];
    EXPECT_EQ(first.protocol, "UDP");
    ASSERT_EQ(first.protocolSwitch.size(), 1u);
    EXPECT_EQ(first.protocolSwitch[0]->protocol, "TCP");
    ASSERT_EQ(first.protocolSwitch[0]->protocolSwitch.size(), 1u);
    EXPECT_EQ(first.protocolSwitch[0]->protocolSwitch[0]->protocol, "UDP");
    // Starting from UDP, the links are followed to TCP and back to UDP, where the nested copy gets
    // an empty list. This is what ends the cycle.
    EXPECT_TRUE(first.protocolSwitch[0]->protocolSwitch[0]->protocolSwitch.empty());
}

TEST_F(CoreModelConversion, RecordsAndCoreModelsConvertBothWaysWithoutLoss) {
    // Fills nested lists, single linked objects and plain values, so that a loss at any of these
    // levels changes the dictionary compared at the end.
    const Json stored = Json::parse(R"({
        "country": "DE", "name": "Germany", "latitude": 51.5, "longitude": 10.25, "latency": 3,
        "rank": 2, "iso_code": "DEU", "isSmartDialingSupported": true, "is_virtual": true,
        "acknowledgement_server": "ack", "active": false,
        "cities": [{"cityId": 101, "name": "Berlin", "country": "DE", "countryId": 4,
                    "data_centers": [{"dataCenterId": 7, "hostname": "fra1"}]}],
        "dataCenters": [{"dataCenterId": 7, "hostname": "fra1"}],
        "protocols": [{"protocol": "UDP", "port_number": 1194,
                       "dns": [{"dnsid": 1, "hostname": "dns1"}]}],
        "custom_attributes": [{"customAttributeId": "c1", "value": "x",
                               "masterCustomAttribute": {"id": "m1", "attribute": "ports"}}],
        "countryProtocolDns": [{"id": "de-udp", "country": "DE", "port_number": 1194,
                                "protocols": {"protocol": "UDP", "port_number": 1194},
                                "dns": {"dnsid": 1, "hostname": "dns1"}}]})");
    auto record = recordMapper().make<Country>(stored);
    // The baseline is taken from the record and not from the JSON above, so the final comparison
    // measures the two conversions and not how the mapper reads its input.
    const Json dictionary = record->toDictionary();
    auto model = ZephCountry::fromJson(dictionary); // record -> core model
    EXPECT_TRUE(model->isVirtual);

    std::optional<std::vector<std::shared_ptr<Country>>> back;
    int calls = 0;
    BaseRepository::convertToRecord<ZephCountry, Country>(
        {model}, [&](auto records, BaseExceptionPtr error) {
            ++calls;
            EXPECT_EQ(error, nullptr);
            back = std::move(records);
        });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0]->toDictionary(), dictionary); // core model -> record
}

TEST_F(CoreModelConversion, ConversionToRecordsStopsAtTheFirstModelThatDoesNotEncode) {
    auto picky = [](const char* slug) {
        auto model = std::make_shared<PickyModel>();
        model->country = slug;
        return model;
    };
    int calls = 0;
    // The failing model stands second of three. SE has no error of its own, but the completion
    // gets no records at all, just a single 77308.
    BaseRepository::convertToRecord<PickyModel, Country>(
        {picky("SE"), picky("UNENCODABLE"), picky("AT")},
        [&](auto records, BaseExceptionPtr error) {
            ++calls;
            EXPECT_EQ(records, std::nullopt);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->errorCode, 77308);
            EXPECT_EQ(error->errorMessage, "Database mapping to DB model failed");
            EXPECT_EQ(error->errorDomain, "RepositoryException");
        });
    EXPECT_EQ(calls, 1);

    // No models is a success with an empty list, not an error. The counter carries on from the
    // case above, so it must reach 2.
    BaseRepository::convertToRecord<PickyModel, Country>(
        {}, [&](auto records, BaseExceptionPtr error) {
            ++calls;
            EXPECT_THAT(records, testing::Optional(testing::IsEmpty()));
            EXPECT_EQ(error, nullptr);
        });
    EXPECT_EQ(calls, 2);
}

TEST_F(CoreModelConversion, AWholeLocalDataModelIsStoredInOneWrite) {
    auto model = zephcore::ZephLocalDataModel::fromJson(Json::parse(R"({
        "reseller": {"resellerId": 5, "resellerUId": "uid"},
        "timestamp": {"localTimeStamp": 1700000000},
        "default_account": [{"id": "d1", "vpn_username": "u", "vpn_password": "converted-pw"}],
        "protocols": [{"protocol": "UDP"}, {"protocol": "TCP"}],
        "countries": [{"country": "DE", "countryProtocolDns": [{"id": "de-udp",
                       "country": "DE", "protocols": {"protocol": "UDP"}}]}],
        "cities": [{"cityId": 101, "country": "DE"}]})"));
    int calls = 0;
    faults->failAt(os::FaultPoint::Commit);
    // This overload takes no record type and hands back no records: it converts the whole model
    // and writes it, so a commit failure shows up here as 77303.
    BaseRepository::convertToRecord({model}, [&](BaseExceptionPtr error) {
        ++calls;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode, 77303);
    });
    EXPECT_TRUE(DatabaseHelper::get<Country>().empty());
    // The same model object is passed again, so the failed attempt must not have changed it in a
    // way that prevents a second store. The fault was used up by the first commit.
    BaseRepository::convertToRecord({model}, [&](BaseExceptionPtr error) {
        ++calls;
        EXPECT_EQ(error, nullptr);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(DatabaseHelper::get<Country>().size(), 1u);
    // This entry is given just inside the country, so it checks that nested records are stored
    // with their parent.
    EXPECT_EQ(DatabaseHelper::get<CountryProtocolDns>().size(), 1u);
    // UDP appears twice in the input, at the top level and inside the country's DNS entry, and TCP
    // once. The count is 2 and not 3, so both mentions of UDP end up as one record.
    EXPECT_EQ(DatabaseHelper::get<Protocols>().size(), 2u);
    EXPECT_EQ(DatabaseHelper::get<City>().size(), 1u);
    auto accounts = DatabaseHelper::get<DefaultAccount>();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->vpn_password, "converted-pw");
}

} // namespace
