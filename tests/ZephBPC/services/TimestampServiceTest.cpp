/*
 * Runs TimestampService over a TimestampRepository on the database that DatabaseTest provides. A
 * test puts RepoTimestamp rows straight into the store, calls the service, then compares the rows
 * left behind or the value handed to the callback. The callbacks have to run before the service
 * call returns, because nothing here waits for them.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/repositories/TimestampRepository.h"
#include "ZephBPC/services/TimestampService.h"

#include "frameworks/ZephCore/ZephTimestamp.h"

using namespace zephbpc;

namespace {

class TimestampServiceTest : public DatabaseTest {
public:
    void storeStamp(std::int64_t value) {
        auto stamp = std::make_shared<RepoTimestamp>();
        stamp->localTimeStamp = value;
        store(stamp);
    }
    std::vector<std::int64_t> stored() {
        // Collects the stamps of all rows, so a duplicate left by an update shows up as a second
        // element.
        std::vector<std::int64_t> values;
        for (const auto& stamp : DatabaseHelper::get<RepoTimestamp>())
            values.push_back(stamp->localTimeStamp);
        return values;
    }
    static std::shared_ptr<TimestampModel> model(std::optional<std::int64_t> value) {
        auto model = std::make_shared<TimestampModel>();
        model->time_stamp = value;
        return model;
    }
    // The outcome of one update, checking that the completion ran exactly once.
    std::optional<DatabaseError> update(const std::shared_ptr<TimestampModel>& timestamp) {
        // Captured by reference, so the completion must not outlive this call. The count tells a
        // missing call (0) from a repeated one (2).
        int calls = 0;
        std::optional<DatabaseError> outcome;
        service.updateTimestamp(timestamp, [&](std::optional<DatabaseError> error) {
            ++calls;
            outcome = error;
        });
        EXPECT_EQ(calls, 1);
        return outcome;
    }

    TimestampService service{std::make_shared<TimestampRepository>()};
};

TEST_F(TimestampServiceTest, UpdateKeepsExactlyOneRecord) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::shared_ptr<TimestampModel> document;
        std::vector<std::int64_t> after;
    };
    const Case cases[] = {
        {100, model(200), {200}},
        {100, model(100), {100}},
        {100, model(std::nullopt), {0}}, // no time stamp: the next download is a full one
        {100, nullptr, {0}},
        {std::nullopt, model(200), {}}, // nothing stored yet: nothing to replace
    };
    for (const auto& c : cases) {
        // The cases share one database. Without this the last case would find the 0 written by the
        // case before it and not an empty store.
        ASSERT_FALSE(database().write(
            [](DatabaseTransaction& tx) { tx.removeAll(RepoTimestamp::descriptor()); }));
        if (c.stored)
            storeStamp(*c.stored);
        EXPECT_EQ(update(c.document), std::nullopt);
        EXPECT_EQ(stored(), c.after);
    }
}

TEST_F(TimestampServiceTest, FailedWriteKeepsTheOldStampAndIsReported) {
    storeStamp(100);
    // Armed only after storeStamp, whose own write has to commit.
    faults->failAt(platform::objectstore::FaultPoint::Commit);
    EXPECT_EQ(update(model(200)), DatabaseError::Timestamp);
    EXPECT_EQ(stored(), std::vector<std::int64_t>{100});
}

TEST_F(TimestampServiceTest, ReadAnswersTheStoredStamp) {
    storeStamp(42);
    // Differs from the stored 42, so a callback that never ran fails the comparison below.
    std::int64_t read = -1;
    service.readTimestamp(
        [&](std::shared_ptr<zephcore::ZephTimestamp> stamp, ZephExceptionPtr error) {
            read = stamp->localTimeStamp;
            EXPECT_EQ(error, nullptr);
        });
    EXPECT_EQ(read, 42);
}

} // namespace
