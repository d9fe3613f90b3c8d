#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/json/Json.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class HttpClient;
}

// The delivery queue of the analytics and error-report clients. Records wait in memory and in a
// spool file (one JSON object per line, mode 0600, in a private folder), so that what could not
// be sent - offline, collector down - survives a restart. A flush POSTs them in order, a batch
// at a time, as {"token": key, "batch": [record, ...]} to the collector; a batch leaves the
// queue and the spool only once the collector accepted it (a status of 200-299). A repeating
// timer flushes; when more than `capacity` records wait, the oldest are dropped. Safe to use
// from any thread.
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

    // Takes up what an earlier run left in the spool (lines that are not JSON objects are
    // dropped) and starts the flush timer.
    static std::shared_ptr<SpooledUploader> create(Options options);

private:
    struct CreateKey {};

public:
    SpooledUploader(Options options, CreateKey); // through create()
    ~SpooledUploader();
    SpooledUploader(const SpooledUploader&) = delete;
    SpooledUploader& operator=(const SpooledUploader&) = delete;

    void enqueue(const platform::json::Json& record);
    // Starts an upload of the oldest batch unless one is under way; after a success the next
    // batch follows at once.
    void flush();
    std::size_t pendingCount() const;

private:
    struct Entry {
        std::uint64_t sequence;
        std::string line;
    };

    void load();
    bool push(std::string line);
    void rewriteSpool() const;
    void uploaded(std::uint64_t lastSequence, bool accepted);

    Options options_;
    mutable std::mutex mutex_;
    std::deque<Entry> queue_;
    std::uint64_t nextSequence_ = 0;
    bool uploading_ = false;
    std::shared_ptr<platform::Timer> timer_;
};
