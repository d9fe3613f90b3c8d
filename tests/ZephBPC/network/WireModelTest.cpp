#include "ZephBPC/network/InventoryModel.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using platform::json::Json;
using namespace zephbpc;

TEST(WireModelTest, Placeholder) {
    auto m = InventoryModel::fromJson(Json::parse(R"({"countries":[{"country":"DE"}]})"));
    ASSERT_TRUE(m->countries);
    EXPECT_EQ(*(*m->countries)[0]->country, "DE");
}
