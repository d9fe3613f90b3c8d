// The direct mapping between core models and records stores and reads what the JSON route
// (core model → JSON → record mapping; record → dictionary → core model) did, record for
// record, on the sample inventory. (Where a document repeats a key, the direct route keeps the
// last top-level entry of it; the JSON route kept whichever copy its walk met last.)
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/CoreRecordMapping.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"
#include "ZephBPC/services/LocalDataModelConversion.h"

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <algorithm>

namespace {

using platform::json::Json;
using namespace zephbpc;

class CoreRecordMappingTest : public DatabaseTest {
protected:
    // Every stored record of every class in its dictionary form, in the store's order.
    Json storedContent() {
        Json content = Json::object();
        for (const std::string& name : database().recordClassNames()) {
            for (const auto* cls : DatabaseHelper::recordClasses())
                if (cls->name() == name) {
                    auto records = database().objects(*cls);
                    EXPECT_TRUE(records.ok());
                    Json list = Json::array();
                    for (const auto& record : records.value())
                        list.push_back(
                            static_cast<const BaseRepositoryModel&>(*record).toDictionary());
                    content[name] = std::move(list);
                }
        }
        return content;
    }

    void replaceWith(const std::function<void(DatabaseTransaction&)>& write) {
        auto error = database().write([&](DatabaseTransaction& tx) {
            tx.removeAllExcept({"Extras"});
            write(tx);
        });
        ASSERT_FALSE(error) << error->message;
    }

    void expectBothRoutesAgree(const Json& document) {
        const auto model =
            LocalDataModelConversion::makeLocalDataModel(InventoryModel::fromJson(document).get());
        std::vector<std::shared_ptr<RepositoryLocalDataModel>> viaJson;
        BaseRepository::convertToRecord<zephcore::ZephLocalDataModel, RepositoryLocalDataModel>(
            {model}, [&](auto records, BaseExceptionPtr error) {
                ASSERT_FALSE(error);
                viaJson = *records;
            });
        replaceWith([&](DatabaseTransaction& tx) { tx.add(viaJson); });
        const Json expected = storedContent();
        auto countriesViaJson = database().objects<Country>();

        replaceWith([&](DatabaseTransaction& tx) {
            tx.load(platform::objectstore::RecordList{
                CoreRecordMapping::inventoryRecord(*model).root()});
        });
        const Json stored = storedContent();
        for (const auto& [name, records] : expected.items())
            EXPECT_EQ(stored[name], records) << name;

        // Reading back: the direct reader gives the core models the JSON route gave.
        auto countries = database().objects<Country>();
        ASSERT_TRUE(countries.ok());
        CoreRecordMapping::Reader reader;
        for (const auto& country : countries.value())
            EXPECT_EQ(reader.read<zephcore::ZephCountry>(*country)->toJson(),
                      zephcore::ZephCountry::fromJson(country->toDictionary())->toJson());
    }
};

TEST_F(CoreRecordMappingTest, TheSampleInventoryIsStoredAsThroughJson) {
    expectBothRoutesAgree(inventorygen::generateInventory({}));
}

// The read model, built straight from the tables, holds the countries and cities that reading
// each active record and converting it gives: also where protocols switch to each other (a
// cycle, cut where a graph meets a protocol again) and cities meet them in other orders, so
// that a protocol's graph depends on where it is reached.
TEST_F(CoreRecordMappingTest, TheReadModelHoldsWhatRecordReadsGive) {
    for (const bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "protocols switching to each other" : "sample inventory");
        Json document = inventorygen::generateInventory({});
        Json& body = document.contains("body") ? document["body"] : document;
        if (cyclic) {
            for (Json& protocol : body["protocols"]) {
                if (protocol["protocol"] == "TCP")
                    protocol["protocol_switch"] = Json::array({{{"protocol", "UDP"}}});
                if (protocol["protocol"] == "UDP")
                    protocol["protocol_switch"] =
                        Json::array({{{"protocol", "TCP"}}, {{"protocol", "IKEV"}}});
            }
            for (std::size_t i = 0; i < body["cities"].size(); i += 2) {
                Json& protocols = body["cities"][i]["protocols"];
                std::reverse(protocols.begin(), protocols.end());
            }
        }
        const auto model =
            LocalDataModelConversion::makeLocalDataModel(InventoryModel::fromJson(body).get());
        replaceWith([&](DatabaseTransaction& tx) {
            tx.load(platform::objectstore::RecordList{
                CoreRecordMapping::inventoryRecord(*model).root()});
        });

        auto locations = database().locations();
        ASSERT_TRUE(locations.ok());
        const auto active = platform::objectstore::key("active") == true;
        auto countries = database().objects<Country>(active);
        auto cities = database().objects<City>(active);
        ASSERT_TRUE(countries.ok() && cities.ok());
        ASSERT_EQ(locations.value()->countries().size(), countries.value().size());
        ASSERT_EQ(locations.value()->cities().size(), cities.value().size());
        ASSERT_FALSE(cities.value().empty());
        for (std::size_t i = 0; i < countries.value().size(); ++i)
            EXPECT_EQ(locations.value()->countries()[i]->toJson(),
                      CoreRecordMapping::Reader().read<zephcore::ZephCountry>(
                          *countries.value()[i])->toJson());
        for (std::size_t i = 0; i < cities.value().size(); ++i)
            EXPECT_EQ(locations.value()->cities()[i]->toJson(),
                      CoreRecordMapping::Reader().read<zephcore::ZephCity>(
                          *cities.value()[i])->toJson());
    }
}

} // namespace
