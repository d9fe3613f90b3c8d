#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/json/Json.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class HttpClient;
class SerialQueue;
} // namespace platform

// The delivery queue of the analytics and error-report clients. Records wait in memory and in a
// spool file (one JSON object per line, mode 0600, in a private folder), so that what could not
// be sent - offline, collector down - survives a restart. A flush POSTs them in order, a batch
// at a time, as {"token": key, "batch": [record, ...]} to the collector; a batch leaves the
// queue only once the collector accepted it (a status of 200-299). A repeating timer flushes;
// when more than `capacity` records wait, the oldest are dropped. Safe to use from any thread.
//
// Adding a record costs the same whatever waits: the caller only hands it over, and one writer
// thread, shared by every uploader so that two of them on the same file take turns, appends it
// to the spool. Records dropped or delivered stay in the file until it is compacted (rewritten
// with only what waits), which happens once the file holds `capacity` such lines (so it never
// holds more than twice `capacity` lines), once at the end of each flush, when an earlier run's
// spool is taken up (on the writer thread too), and at finishWriting() when it holds delivered
// ones. Between compactions, each batch the collector took is marked by an appended line,
// ["delivered", <records of the file it covers>, <MD5 of the last one>], before the next batch
// goes: a run that ends in the middle of a flush leaves nothing delivered to send again but the
// batch under way. A marker is a JSON array, which no loader takes as a record.
class SpooledUploader : public std::enable_shared_from_this<SpooledUploader> {
public:
    struct Options {
        std::string collectorURL;
        std::string key;
        std::filesystem::path spoolFile;
        // Runs the timer and the upload replies: the main queue when null.
        std::shared_ptr<platform::Executor> executor{};
        platform::HttpClient* http = nullptr; // the shared client when null
        platform::SteadyClock::duration flushInterval = std::chrono::seconds(60);
        std::size_t capacity = 1000;
        std::size_t batchSize = 50;
    };

    // Starts taking up what an earlier run left in the spool (lines that are not JSON objects
    // are dropped, and so are records a marker says were delivered) and starts the flush timer.
    static std::shared_ptr<SpooledUploader> create(Options options);

private:
    struct CreateKey {};

public:
    SpooledUploader(Options options, CreateKey); // through create()
    ~SpooledUploader();
    SpooledUploader(const SpooledUploader&) = delete;
    SpooledUploader& operator=(const SpooledUploader&) = delete;

    // Work on a record that its sender need not wait for: done on the writer thread, just
    // before the record is written.
    using Completion = std::function<void(platform::json::Json& record)>;
    void enqueue(platform::json::Json record, Completion complete = {});
    // Starts an upload of the oldest batch unless one is under way; after a success the next
    // batch follows as soon as the spool marks this one delivered. Records still on their way to
    // the spool follow once written.
    void flush();
    std::size_t pendingCount() const;
    // Waits, at most `timeout`, until every record enqueued before is in the spool, and no
    // record the collector took is left in it; false when the time ran out first. For the end of
    // the program.
    bool finishWriting(std::chrono::milliseconds timeout);

private:
    struct Entry {
        std::uint64_t sequence;
        std::string line;
    };
    struct Incoming {
        platform::json::Json record;
        Completion complete;
    };

    // Writer thread.
    void load();
    void writeIncoming();
    void compactIfStale(std::size_t threshold);
    void compactIfDelivered();
    void compact();
    // After the collector took the records up to `lastSequence`, whose line has that digest.
    void markDelivered(std::uint64_t lastSequence, const std::string& digest);

    // Under the lock: lines now at the end of the file join the queue, which keeps `capacity`.
    void queueWrittenLocked(std::deque<std::string>& lines);
    void postToWriter(void (SpooledUploader::*task)());
    void uploaded(std::uint64_t lastSequence, std::string digest, bool accepted);
    void nextBatch(bool more);
    // Writer thread: tells a failed write once.
    void writeFailed(const std::string& failure);
    // Writer thread: a file that may have taken part of `text` is written afresh later.
    void appendToSpool(const std::string& text);

    Options options_;
    std::shared_ptr<platform::SerialQueue> writer_;
    std::shared_ptr<platform::Timer> timer_;

    mutable std::mutex mutex_;
    // In the spool, oldest first: the file's last queue_.size() records.
    std::deque<Entry> queue_;
    // Handed over and not yet in the spool, oldest first.
    std::deque<Incoming> incoming_;
    // Dropped before they were written: their memory goes on the writer thread.
    std::deque<Incoming> dropped_;
    bool writeScheduled_ = false;
    bool writing_ = false; // taken from incoming_, not yet in queue_
    bool flushAfterWrite_ = false;
    bool uploading_ = false;
    std::uint64_t nextSequence_ = 0;
    // Taken by the collector and still in the file.
    std::size_t delivered_ = 0;

    // Writer thread only: the lines the spool holds, and whether they may not be whole.
    std::size_t fileLines_ = 0;
    bool rewriteNeeded_ = false;
    // Whether the file's records are known to be those from `fileStart_` on, one a sequence
    // number, so that a marker can count them.
    bool markable_ = false;
    std::uint64_t fileStart_ = 0;
    bool writeFailureTold_ = false;
};
