#include "tests/app/core/NetworkTestSupport.h"
#include "tests/support/ChildRun.h"

#include <condition_variable>
#include <map>

using namespace nettest;
using platform::json::Json;
namespace fs = std::filesystem;

namespace {

// Runs of the program's analytics client (analytics-run) on one folder, against the test's
// collector.
class AnalyticsKilledRunTest : public NetworkTest {
protected:
    void TearDown() override {
        run_.ended(SIGKILL);
        letHeldBatchGo();
        NetworkTest::TearDown();
    }

    void start(int events) {
        fs::create_directories(folder_);
        ASSERT_TRUE(run_.start({ANALYTICS_RUN, folder_.string(), service.url("/collect/events"),
                                std::to_string(events)},
                               folder_ / "runs.log"));
    }

    // The collector takes the first batch and holds the second unrecorded until let go, then
    // refuses it (503); it takes those after.
    void holdSecondBatch() {
        service.addRoute({.method = "POST",
                          .path = "/collect/events",
                          .handler = [this](const devservice::Request& request) {
                              std::unique_lock lock(mutex_);
                              if (++batches_ == 2) {
                                  changed_.notify_all();
                                  changed_.wait(lock, [&] { return heldGoes_; });
                                  return devservice::Response::text("held", 503);
                              }
                              lock.unlock();
                              collector().receive(request.body, false);
                              return devservice::Response::json({{"status", 1}});
                          }});
    }

    bool secondBatchArrived() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, testsupport::scaledForSanitizer(30s),
                                 [&] { return batches_ >= 2; });
    }

    void letHeldBatchGo() {
        std::lock_guard lock(mutex_);
        heldGoes_ = true;
        changed_.notify_all();
    }

    // The spool holds no record: every one was delivered.
    bool spoolEmpty() const {
        std::ifstream in(folder_ / "analytics-events.jsonl");
        for (std::string line; std::getline(in, line);)
            if (const auto value = platform::json::tryParse(line); value && value->is_object())
                return false;
        return true;
    }

    std::string log() const { return testsupport::readFile(folder_ / "runs.log"); }

    fs::path folder_ = home.path() / "run";
    testsupport::ChildRun run_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int batches_ = 0;
    bool heldGoes_ = false;
};

} // namespace

// Killed after the collector took its first batch (of 50) while the second waits for its answer:
// the next start sends the rest, and the collector counts each record once.
TEST_F(AnalyticsKilledRunTest, KilledBetweenAcceptedBatchesTheNextStartSendsEachRecordOnce) {
    constexpr int events = 120;
    holdSecondBatch();
    start(events);
    ASSERT_TRUE(secondBatchArrived()) << log();
    const int status = run_.ended(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << log();
    letHeldBatchGo();
    ASSERT_EQ(collector().events().size(), 50u);

    start(0);
    ASSERT_TRUE(testsupport::ChildRun::waitFor([&] {
        return collector().events().size() >= std::size_t(events) && spoolEmpty();
    })) << collector().events().size()
        << "\n"
        << log();
    const int quit = run_.ended(SIGTERM);
    EXPECT_TRUE(WIFEXITED(quit) && WEXITSTATUS(quit) == 0) << log();

    std::map<std::string, int> insertIds;
    std::vector<int> seen(events, 0);
    for (const auto& item : collector().events()) {
        ++insertIds[item.record["insert_id"].get<std::string>()];
        ++seen.at(item.record["properties"]["n"].get<std::size_t>());
    }
    EXPECT_EQ(insertIds.size(), std::size_t(events));
    for (const auto& [id, count] : insertIds)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(seen, std::vector<int>(events, 1));
}
