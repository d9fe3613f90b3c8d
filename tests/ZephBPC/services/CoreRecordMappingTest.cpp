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
#include "platform/objectstore/RecordGraph.h"

#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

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
            const platform::objectstore::OwnedRecordGraph graph(
                CoreRecordMapping::inventoryRecord(*model));
            tx.load(platform::objectstore::RecordList{graph.root()});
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

} // namespace
