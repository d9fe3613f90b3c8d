#pragma once

#include "app/cloud/DocumentCache.h"
#include "platform/dispatch/Executor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The DocumentCache of a store, used on a queue of its own, so that the disk (a slow commit, a
// cache that is made or moved aside) never holds up the caller's executor. The cache is opened
// on the queue at its first use; reads answer on the caller's executor; writes run in the order
// they are asked for, and their outcome is told there too.
class QueuedDocumentCache : public std::enable_shared_from_this<QueuedDocumentCache> {
public:
    using Documents = std::optional<std::vector<DocumentSnapshot>>;

    QueuedDocumentCache(std::filesystem::path file, std::shared_ptr<platform::Executor> queue,
                        std::shared_ptr<platform::Executor> executor);

    // DocumentCache::load, answered on the executor.
    void load(const DocumentPath& target, std::function<void(Documents)> done);
    // DocumentCache::replace and DocumentCache::apply; `done` hears on the executor whether the
    // write succeeded.
    void replace(const DocumentPath& target, std::vector<DocumentSnapshot> documents,
                 std::function<void(bool)> done);
    void apply(const DocumentPath& target, std::vector<DocumentSnapshot> stored,
               std::vector<DocumentPath> removed, std::function<void(bool)> done);

private:
    // On the queue: runs the work on the cache and hands its outcome to `done` on the executor.
    template <class Outcome, class Work> void run(Work work, std::function<void(Outcome)> done);

    std::filesystem::path file_;
    std::shared_ptr<platform::Executor> queue_;
    std::shared_ptr<platform::Executor> executor_;
    std::unique_ptr<DocumentCache> cache_; // on the queue only
};
