#pragma once

#include "app/cloud/DocumentCache.h"
#include "app/cloud/DocumentChange.h"
#include "platform/dispatch/Executor.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The DocumentCache of a store, used on a queue of its own, so that the disk (a slow commit, a
// cache that is made or moved aside) never holds up the caller's executor. The cache is opened
// on the queue at its first use; reads answer on the caller's executor; writes run in the order
// they are asked for, and their outcome is told there too. It counts the listeners of each
// target between open and close, so that a target counts as ended cleanly only when the last
// of them has.
class QueuedDocumentCache : public std::enable_shared_from_this<QueuedDocumentCache> {
public:
    // DocumentCache::Replay, with the replay's changes made on the queue: every document added,
    // from the cache.
    struct Replay {
        std::optional<DocumentSet> documents;
        std::vector<DocumentChange> added;
        bool endedCleanly = false;
    };

    QueuedDocumentCache(std::filesystem::path file, std::shared_ptr<platform::Executor> queue,
                        std::shared_ptr<platform::Executor> executor);

    // DocumentCache::open for a listener that starts, answered on the executor.
    void open(const DocumentPath& target, std::size_t maxDocuments, std::size_t maxBytes,
              std::function<void(Replay)> done);
    // DocumentCache::replace and DocumentCache::apply; `done` hears on the executor whether the
    // write succeeded.
    void replace(const DocumentPath& target, DocumentSet documents, std::function<void(bool)> done);
    void apply(const DocumentPath& target, std::vector<DocumentSnapshot> stored,
               std::vector<DocumentPath> removed, std::function<void(bool)> done);
    // DocumentCache::close for a listener that ends (that opened the target before).
    void close(const DocumentPath& target, std::optional<DocumentSet> whole,
               std::vector<DocumentSnapshot> stored, std::vector<DocumentPath> removed);

private:
    // On the queue: runs the work on the cache and hands its outcome to `done` on the executor.
    template <class Outcome, class Work> void run(Work work, std::function<void(Outcome)> done);

    std::filesystem::path file_;
    std::shared_ptr<platform::Executor> queue_;
    std::shared_ptr<platform::Executor> executor_;
    std::unique_ptr<DocumentCache> cache_; // on the queue only
    struct Open {
        int listeners = 0;
        bool endedCleanly = false; // as the first of them found it
    };
    std::map<std::string, Open> open_; // by target; on the queue only
};
