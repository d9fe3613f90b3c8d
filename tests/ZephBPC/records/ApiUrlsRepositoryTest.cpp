/*
 * Checks how the API URL document and the active URL end up in a single Extras record. The steps
 * build on each other in one database: an attempt before a record exists, two document saves with
 * the defaults changed in between, an update of the active URL alone, and a save without a
 * document.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"

#include "platform/defaults/UserDefaults.h"

using namespace zephbpc;
using platform::UserDefaults;
using platform::json::Json;

namespace {

class ApiUrlsRepositoryTest : public DatabaseTest {
public:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The defaults are not part of the database that the base SetUp() replaces, so a leftover
        // value is removed separately.
        UserDefaults::standard().removeObjectForKey("activeUrl");
    }
    std::vector<std::shared_ptr<Extras>> extras() { return DatabaseHelper::get<Extras>(); }

    ApiUrlsRepository repository;
};

TEST_F(ApiUrlsRepositoryTest, SavingTheDocumentKeepsOneRecordWithTheActiveUrlOfTheDefaults) {
    EXPECT_TRUE(extras().empty());
    repository.saveActiveUrl("https://early"); // nothing stored yet: nothing written
    EXPECT_TRUE(extras().empty());

    UserDefaults::standard().set("activeUrl", "https://primary");
    repository.saveApiUrls(Json{{"base_url", "https://primary"}});
    // With the key still set, the check for an empty activeUrl below could not tell the defaults
    // from the replaced record as its source.
    UserDefaults::standard().removeObjectForKey("activeUrl");
    repository.saveApiUrls(Json{{"base_url", "https://second"}});
    auto stored = extras();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->id, 1);
    EXPECT_EQ(Json::parse(*stored[0]->apiUrlJson), Json({{"base_url", "https://second"}}));
    EXPECT_EQ(stored[0]->activeUrl, std::nullopt); // not carried over from the record replaced

    repository.saveActiveUrl("https://secondary");
    stored = extras();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->activeUrl, "https://secondary");
    EXPECT_EQ(Json::parse(*stored[0]->apiUrlJson), Json({{"base_url", "https://second"}}));

    // A missing document still writes the record, with the JSON text "null".
    repository.saveApiUrls(std::nullopt);
    EXPECT_EQ(extras().at(0)->apiUrlJson, "null");
}

} // namespace
