/*
 * Moves each cache operation onto `queue_` and its answer back onto `executor_`. The public
 * methods wrap their work in a lambda for run(), which creates the cache when first needed. open()
 * and close() also keep a listener count per target in `open_`, touched only inside that queued
 * work, so it needs no lock.
 */
#include "app/cloud/QueuedDocumentCache.h"

QueuedDocumentCache::QueuedDocumentCache(std::filesystem::path file,
                                         std::shared_ptr<platform::Executor> queue,
                                         std::shared_ptr<platform::Executor> executor)
    : file_(std::move(file)), queue_(std::move(queue)), executor_(std::move(executor)) {}

template <class Outcome, class Work>
void QueuedDocumentCache::run(Work work, std::function<void(Outcome)> done) {
    // Holding `self` keeps this object alive until the task has run, which is why the work lambdas
    // below may capture a plain `this`.
    queue_->post([self = shared_from_this(), work = std::move(work), done = std::move(done)] {
        if (!self->cache_)
            self->cache_ = std::make_unique<DocumentCache>(self->file_);
        auto outcome = std::make_shared<Outcome>(work(*self->cache_));
        // The outcome sits behind a shared pointer so that the posted task stays copyable; it is
        // moved out, so the task must run only once. Without `done`, nothing is posted back.
        if (done)
            self->executor_->post([done, outcome] { done(std::move(*outcome)); });
    });
}

void QueuedDocumentCache::open(const DocumentPath& target, std::size_t maxDocuments,
                               std::size_t maxBytes, std::function<void(Replay)> done) {
    run<Replay>(
        [this, target, maxDocuments, maxBytes](DocumentCache& cache) {
            auto& open = open_[target.string()];
            // The count is tested before it grows: the first listener passes true, a second one
            // false.
            auto opened = cache.open(target, maxDocuments, maxBytes, open.listeners++ == 0);
            // Listeners open together started after the same end.
            if (open.listeners == 1)
                open.endedCleanly = opened.endedCleanly;
            Replay replay;
            replay.endedCleanly = open.endedCleanly;
            if (opened.documents) {
                replay.added.reserve(opened.documents->size());
                for (const auto& document : *opened.documents) {
                    replay.added.push_back({DocumentChange::Type::Added, document});
                    // Marks the document inside the change, so that listeners can tell replayed
                    // additions from server ones.
                    replay.added.back().document.metadata.isFromCache = true;
                }
            }
            // Moved only after the loop above has read it. When the cache had no documents, this
            // stays empty and `added` does too.
            replay.documents = std::move(opened.documents);
            return replay;
        },
        std::move(done));
}

void QueuedDocumentCache::replace(const DocumentPath& target, DocumentSet documents,
                                  std::function<void(bool)> done) {
    run<bool>([target, documents = std::move(documents)](
                  DocumentCache& cache) { return cache.replace(target, documents); },
              std::move(done));
}

void QueuedDocumentCache::close(const DocumentPath& target, std::optional<DocumentSet> whole,
                                std::vector<DocumentSnapshot> stored,
                                std::vector<DocumentPath> removed) {
    // One shared pair, so copying the work does not copy both lists.
    auto held =
        std::make_shared<std::pair<std::vector<DocumentSnapshot>, std::vector<DocumentPath>>>(
            std::move(stored), std::move(removed));
    run<bool>(
        [this, target, whole = std::move(whole), held](DocumentCache& cache) {
            const auto key = target.string();
            // With two listeners, the first close leaves 1 and is not the last; the second reaches
            // 0 and is.
            const bool last = --open_[key].listeners <= 0;
            // Dropping the entry makes the next open start again from a count of 0, as a first
            // listener.
            if (last)
                open_.erase(key);
            return cache.close(target, whole, held->first, held->second, last);
        },
        nullptr);
}

void QueuedDocumentCache::apply(const DocumentPath& target, std::vector<DocumentSnapshot> stored,
                                std::vector<DocumentPath> removed, std::function<void(bool)> done) {
    auto held =
        std::make_shared<std::pair<std::vector<DocumentSnapshot>, std::vector<DocumentPath>>>(
            std::move(stored), std::move(removed));
    run<bool>([target, held](
                  DocumentCache& cache) { return cache.apply(target, held->first, held->second); },
              std::move(done));
}
