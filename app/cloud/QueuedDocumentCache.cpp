#include "app/cloud/QueuedDocumentCache.h"

QueuedDocumentCache::QueuedDocumentCache(std::filesystem::path file,
                                         std::shared_ptr<platform::Executor> queue,
                                         std::shared_ptr<platform::Executor> executor)
    : file_(std::move(file)), queue_(std::move(queue)), executor_(std::move(executor)) {}

template <class Outcome, class Work>
void QueuedDocumentCache::run(Work work, std::function<void(Outcome)> done) {
    queue_->post([self = shared_from_this(), work = std::move(work), done = std::move(done)] {
        if (!self->cache_)
            self->cache_ = std::make_unique<DocumentCache>(self->file_);
        auto outcome = std::make_shared<Outcome>(work(*self->cache_));
        if (done)
            self->executor_->post([done, outcome] { done(std::move(*outcome)); });
    });
}

void QueuedDocumentCache::load(const DocumentPath& target, std::function<void(Documents)> done) {
    run<Documents>([target](DocumentCache& cache) { return cache.load(target); }, std::move(done));
}

void QueuedDocumentCache::replace(const DocumentPath& target,
                                  std::vector<DocumentSnapshot> documents,
                                  std::function<void(bool)> done) {
    auto held = std::make_shared<std::vector<DocumentSnapshot>>(std::move(documents));
    run<bool>([target, held](DocumentCache& cache) { return cache.replace(target, *held); },
              std::move(done));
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
