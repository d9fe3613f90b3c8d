#pragma once

#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/PendingUpdateTypes.h"
#include "ZephBPC/records/models/Country.h"

#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

// Each test gets a database of its own in a fresh folder, with a fault injector.
class DatabaseTest : public testing::Test {
public:
    void SetUp() override {
        zephbpc::DatabaseHelper::resetForTesting();
        zephbpc::DatabaseHelper::configure({dir.path(), nullptr, faults});
        zephbpc::pendingUpdateTypes().clear();
    }
    void TearDown() override { zephbpc::DatabaseHelper::resetForTesting(); }

    zephbpc::Database& database() {
        zephbpc::Database* db = zephbpc::DatabaseHelper::databaseInstance();
        if (!db)
            throw std::runtime_error("no database");
        return *db;
    }

    // Stores the records in one write; fails the test on an error.
    template <class T> void store(const std::vector<std::shared_ptr<T>>& records) {
        auto error = database().write([&](zephbpc::DatabaseTransaction& tx) { tx.add(records); });
        ASSERT_FALSE(error) << error->message;
    }
    template <class T> void store(const std::shared_ptr<T>& record) {
        store(std::vector<std::shared_ptr<T>>{record});
    }

    testsupport::TempDir dir{"zephbpc-records"};
    std::shared_ptr<platform::objectstore::FaultInjector> faults =
        std::make_shared<platform::objectstore::FaultInjector>();
};

namespace databasetest {

// A country record with its slug and active flag.
inline std::shared_ptr<zephbpc::Country> country(const std::string& slug, bool active = true) {
    auto c = std::make_shared<zephbpc::Country>();
    c->country = slug;
    c->active = active;
    return c;
}

} // namespace databasetest
