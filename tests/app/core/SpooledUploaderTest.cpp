#include "app/core/SpooledUploader.h"
#include "platform/crypto/Crypto.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <sys/stat.h>

using namespace nettest;
using platform::json::Json;
namespace fs = std::filesystem;

namespace {

class SpooledUploaderTest : public NetworkTest {
protected:
    fs::path spool() const { return home.path() / "data" / "spool" / "records.jsonl"; }

    // Nothing listens at the collector unless `reachable`.
    std::shared_ptr<SpooledUploader> create(bool reachable = false, std::size_t capacity = 4) {
        SpooledUploader::Options options;
        options.collectorURL =
            reachable ? service.url("/collect/events")
                      : "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) +
                            "/collect/events";
        options.key = analyticsToken;
        options.spoolFile = spool();
        options.executor = executor;
        options.http = &http;
        options.capacity = capacity;
        return SpooledUploader::create(options);
    }

    static void enqueue(SpooledUploader& uploader, int from, int to) {
        for (int n = from; n < to; ++n)
            uploader.enqueue({{"n", n}});
    }

    // The "n" of each line of the spool, -1 for a line that is not such a record.
    std::vector<int> spooled() const {
        std::vector<int> numbers;
        std::ifstream in(spool());
        for (std::string line; std::getline(in, line);) {
            const auto record = platform::json::tryParse(line);
            numbers.push_back(record && record->contains("n") ? (*record)["n"].get<int>() : -1);
        }
        return numbers;
    }

    ino_t inode() const {
        struct stat info {};
        return ::stat(spool().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::vector<int> collected() {
        std::vector<int> numbers;
        for (const auto& item : collector().events())
            numbers.push_back(item.record["n"].get<int>());
        return numbers;
    }
};

using Numbers = std::vector<int>;

// The line that marks the spool's first `records` records delivered, the last of them `last`.
std::string marker(int records, const std::string& last) {
    return "[\"delivered\"," + std::to_string(records) + ",\"" + platform::crypto::md5Hex(last) +
           "\"]\n";
}

} // namespace

// Records are appended as they come; the oldest beyond the capacity are dropped in memory and
// left in the file until it holds as many such lines as the capacity, when it is rewritten once.
TEST_F(SpooledUploaderTest, AddingARecordAppendsAndDropsTheOldestWithoutRewriting) {
    auto uploader = create();
    enqueue(*uploader, 0, 4);
    ASSERT_TRUE(uploader->finishWriting(5s));
    EXPECT_EQ(spooled(), (Numbers{0, 1, 2, 3}));
    const ino_t first = inode();

    enqueue(*uploader, 4, 7);
    ASSERT_TRUE(uploader->finishWriting(5s));
    EXPECT_EQ(uploader->pendingCount(), 4u);
    EXPECT_EQ(spooled(), (Numbers{0, 1, 2, 3, 4, 5, 6})) << "appended, nothing rewritten";
    EXPECT_EQ(inode(), first);

    enqueue(*uploader, 7, 8);
    ASSERT_TRUE(uploader->finishWriting(5s));
    EXPECT_EQ(spooled(), (Numbers{4, 5, 6, 7})) << "rewritten once it held 4 dropped lines";
    EXPECT_NE(inode(), first);
    struct stat info {};
    ASSERT_EQ(::stat(spool().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run takes them up and delivers them in order; the spool is left empty.
    uploader.reset();
    auto next = create(true);
    ASSERT_TRUE(next->finishWriting(5s));
    EXPECT_EQ(next->pendingCount(), 4u);
    next->flush();
    runUntil([&] { return next->pendingCount() == 0; });
    EXPECT_EQ(collected(), (Numbers{4, 5, 6, 7}));
    ASSERT_TRUE(next->finishWriting(5s));
    EXPECT_EQ(testsupport::readFile(spool()), "");
}

// What an earlier run left is taken up as far as it is whole: lines that are not JSON objects
// are dropped, only the newest records up to the capacity stay, and a last line without its end
// is not joined by the next record. Records marked delivered are dropped, only when the marker
// describes its last record as it is.
TEST_F(SpooledUploaderTest, AnEarlierSpoolIsTakenUpAsFarAsItIsWhole) {
    struct Row {
        const char* name;
        std::string content;
        Numbers kept; // then the record 9 added
    };
    const Row rows[] = {
        {"lines that are not records", "{\"n\":0}\nnot json\n[1]\n\n{\"n\":1}\n", {0, 1}},
        {"more than the capacity",
         "{\"n\":0}\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n{\"n\":5}\n",
         {1, 2, 3, 4, 5}},
        {"a last line without its end", "{\"n\":0}\n{\"n\":1}", {0, 1}},
        {"a record cut short", "{\"n\":0}\n{\"n\":1", {0}},
        {"records marked delivered",
         "{\"n\":0}\n{\"n\":1}\n" + marker(1, "{\"n\":0}") + marker(2, "{\"n\":1}") + "{\"n\":2}\n",
         {2}},
        {"a marker that does not describe its last record",
         "{\"n\":0}\n{\"n\":1}\n" + marker(2, "{\"n\":0}") + "{\"n\":2}\n",
         {0, 1, 2}},
        {"a marker of more records than come before it",
         "{\"n\":0}\n" + marker(2, "{\"n\":1}") + "{\"n\":1}\n",
         {0, 1}},
        {"a marker among records past the capacity",
         "{\"n\":0}\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n{\"n\":5}\n{\"n\":6}\n" +
             marker(4, "{\"n\":3}"),
         {4, 5, 6}},
        {"a marker cut short", "{\"n\":0}\n{\"n\":1}\n[\"delivered\",2", {0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(spool().parent_path());
        std::ofstream(spool(), std::ios::trunc) << row.content;
        auto uploader = create(false, 5);
        uploader->enqueue({{"n", 9}});
        ASSERT_TRUE(uploader->finishWriting(5s));
        Numbers expected = row.kept;
        expected.push_back(9);
        if (expected.size() > 5)
            expected.erase(expected.begin());
        EXPECT_EQ(uploader->pendingCount(), expected.size());
        uploader.reset();
        // As the next run finds it.
        auto next = create(false, 5);
        ASSERT_TRUE(next->finishWriting(5s));
        EXPECT_EQ(spooled(), expected);
        EXPECT_EQ(next->pendingCount(), expected.size());
    }
}

// A spool that cannot be written is said once; the records wait in memory, are delivered, and
// the file holds what waits once it can be written again.
TEST_F(SpooledUploaderTest, ASpoolThatCannotBeWrittenIsToldOnceAndTheRecordsStillGo) {
    // A file where the spool's folder should be: no user can write there.
    fs::create_directories(spool().parent_path().parent_path());
    std::ofstream(spool().parent_path()) << "in the way";
    testing::internal::CaptureStdout();
    auto uploader = create(true, 10);
    for (int n = 0; n < 3; ++n) {
        uploader->enqueue({{"n", n}});
        ASSERT_TRUE(uploader->finishWriting(5s));
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(uploader->pendingCount(), 3u);
    const std::string line = "SpooledUploader: cannot write " + spool().string();
    const auto told = output.find(line);
    EXPECT_NE(told, std::string::npos) << output;
    EXPECT_EQ(output.find("cannot write", told + line.size()), std::string::npos) << output;

    uploader->flush();
    runUntil([&] { return uploader->pendingCount() == 0; });
    EXPECT_EQ(collected(), (Numbers{0, 1, 2}));

    fs::remove(spool().parent_path());
    uploader->enqueue({{"n", 3}});
    uploader->enqueue({{"n", 4}});
    ASSERT_TRUE(uploader->finishWriting(5s));
    EXPECT_EQ(spooled(), (Numbers{3, 4}));
}

// Records handed over from several threads while the writer works all reach the spool, each
// once and in each thread's order, also when their uploader is let go of at once.
TEST_F(SpooledUploaderTest, RecordsFromSeveralThreadsAllReachTheSpool) {
    constexpr int threads = 4;
    constexpr int perThread = 250;
    {
        auto uploader = create(false, threads * perThread);
        std::vector<std::thread> senders;
        for (int t = 0; t < threads; ++t)
            senders.emplace_back([&uploader, t] {
                for (int i = 0; i < perThread; ++i)
                    uploader->enqueue({{"n", t * perThread + i}});
            });
        for (auto& sender : senders)
            sender.join();
    }
    auto next = create(false, threads * perThread);
    ASSERT_TRUE(next->finishWriting(5s));
    EXPECT_EQ(next->pendingCount(), std::size_t(threads * perThread));
    const auto numbers = spooled();
    ASSERT_EQ(numbers.size(), std::size_t(threads * perThread));
    std::vector<int> last(threads, -1);
    for (int n : numbers) {
        EXPECT_GT(n, last[n / perThread]);
        last[n / perThread] = n;
    }
}
