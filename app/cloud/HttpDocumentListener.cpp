#include "app/cloud/HttpDocumentListener.h"

#include "app/cloud/DocumentStoreError.h"
#include "app/cloud/DocumentWireFormat.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <algorithm>

namespace {

constexpr auto minimumRetry = std::chrono::milliseconds(250);

void print(const DocumentPath& target, const std::string& what) {
    platform::printLine("HttpDocumentStore: " + target.string() + ": " + what);
}

// The error that ends a listener for good, for a status the server will keep answering.
std::optional<platform::Error> finalError(long status) {
    switch (status) {
    case 400:
        return DocumentStoreError::make(DocumentStoreError::invalidArgument,
                                        "The server refused the path.");
    case 401:
        return DocumentStoreError::make(DocumentStoreError::unauthenticated,
                                        "The sign-in is missing or no longer valid.");
    case 403:
        return DocumentStoreError::make(DocumentStoreError::permissionDenied,
                                        "The server does not allow reading this path.");
    case 404:
        return DocumentStoreError::make(DocumentStoreError::notFound,
                                        "The server does not know the project.");
    default:
        return std::nullopt;
    }
}

} // namespace

HttpDocumentListener::HttpDocumentListener(DocumentPath target, bool includeMetadataChanges,
                                           Context context, SnapshotHandler onSnapshot,
                                           ErrorHandler onError)
    : target_(std::move(target)), includeMetadataChanges_(includeMetadataChanges),
      context_(std::move(context)), onSnapshot_(std::move(onSnapshot)),
      onError_(std::move(onError)) {}

HttpDocumentListener::~HttpDocumentListener() {
    stop();
}

void HttpDocumentListener::start() {
    if (stopped_)
        return;
    if (context_.cache) {
        if (auto cached = context_.cache->load(target_)) {
            std::vector<DocumentChange> changes;
            for (auto& document : *cached) {
                if (!belongs(document.path))
                    continue;
                changes.push_back({DocumentChange::Type::Added, document});
                view_.emplace(document.path.string(), std::move(document));
            }
            deliver(std::move(changes), true);
        }
    }
    std::weak_ptr<HttpDocumentListener> weak = shared_from_this();
    platform::ReconnectingStream::Handlers handlers;
    handlers.makeRequest = context_.makeRequest;
    handlers.opened = [weak](const platform::HttpResponse& head) {
        if (auto self = weak.lock())
            self->opened(head);
    };
    handlers.events = [weak](platform::EventStreamUpdate update) {
        if (auto self = weak.lock())
            self->received(std::move(update));
    };
    handlers.ended = [weak](const platform::HttpResult& result) {
        auto self = weak.lock();
        return self && self->ended(result);
    };
    stream_ = std::make_unique<platform::ReconnectingStream>(*context_.http, context_.executor,
                                                             std::move(handlers), context_.backoff);
    stream_->start();
}

void HttpDocumentListener::restart() {
    if (stopped_ || !stream_)
        return;
    awaitingSession_ = false;
    stream_->stop();
    status_ = 0;
    inOrder([this] { synced_ = false; });
    stream_->start();
}

void HttpDocumentListener::sessionRefused(const platform::Error& error) {
    if (stopped_ || !awaitingSession_)
        return;
    awaitingSession_ = false;
    inOrder([this, error] {
        print(target_, "stopped listening: " + error.message);
        if (onError_ && !stopped_)
            onError_(error);
    });
}

void HttpDocumentListener::stop() {
    stopped_ = true;
    if (stream_)
        stream_->stop();
}

bool HttpDocumentListener::belongs(const DocumentPath& path) const {
    if (target_.isDocument())
        return path == target_;
    const auto parent = path.parent();
    return parent && *parent == target_;
}

void HttpDocumentListener::opened(const platform::HttpResponse& head) {
    status_ = head.status;
    inOrder([this] { synced_ = false; });
    if (status_ >= 200 && status_ < 300 && context_.sessionWorked)
        context_.sessionWorked();
}

void HttpDocumentListener::received(platform::EventStreamUpdate update) {
    if (status_ < 200 || status_ >= 300)
        return; // an error page, not events
    for (auto& event : update.events)
        decodeInOrder(std::move(event));
    if (update.overflowed)
        inOrder([this] {
            print(target_,
                  "an event too large to take: the stream is dropped and opened again later");
        });
    // The server's reconnection delay, but never a busy loop.
    if (update.retry && stream_)
        stream_->setInitialDelay(
            std::max<platform::SteadyClock::duration>(*update.retry, minimumRetry));
}

bool HttpDocumentListener::ended(const platform::HttpResult& result) {
    const long status = result.error ? 0 : result.response.status;
    status_ = 0;
    if (status == 401 && context_.renewSession && context_.renewSession()) {
        awaitingSession_ = true;
        inOrder([this] { synced_ = false; });
        return false; // restart() resumes with the new session
    }
    auto error = finalError(status);
    inOrder([this, error] {
        synced_ = false;
        if (error) {
            print(target_, "stopped listening: " + error->message);
            if (onError_ && !stopped_)
                onError_(*error);
        } else if (includeMetadataChanges_ && delivered_ && !lastFromCache_) {
            // Off the server now: what this listener holds is the cache's view.
            deliver({}, true);
        }
    });
    return !error && !stopped_;
}

void HttpDocumentListener::inOrder(std::function<void()> step) {
    if (inFlight_ == 0) {
        step();
        return;
    }
    ++inFlight_;
    context_.decoder->post(
        [executor = context_.executor, weak = weak_from_this(), step = std::move(step)] {
            executor->post([weak, step] {
                if (auto self = weak.lock()) {
                    --self->inFlight_;
                    step();
                }
            });
        });
}

void HttpDocumentListener::decodeInOrder(platform::ServerSentEvent event) {
    ++inFlight_;
    context_.decoder->post([executor = context_.executor, weak = weak_from_this(),
                            documentTarget = target_.isDocument(), event = std::move(event)] {
        auto decoded = std::make_shared<DecodedEvent>(
            DocumentWireFormat::decodeListenEvent(event.type, event.data, documentTarget));
        executor->post([weak, decoded = std::move(decoded)] {
            if (auto self = weak.lock()) {
                --self->inFlight_;
                self->handle(std::move(*decoded));
            }
        });
    });
}

void HttpDocumentListener::handle(DecodedEvent decoded) {
    if (stopped_)
        return;
    if (!decoded.ok()) {
        print(target_, "ignored an event: " + decoded.error().message);
        if (stream_)
            stream_->setContentRefused(true);
        return;
    }
    auto& content = decoded.value();
    std::size_t refused = content.refused.size();
    std::string firstReason = content.firstRefusal ? content.firstRefusal->message : "";
    std::vector<DocumentSnapshot> documents;
    for (auto& document : content.documents) {
        if (belongs(document.path))
            documents.push_back(std::move(document));
        else if (refused++ == 0)
            firstReason = platform::excerpt(document.path.string()) + " is not in it";
    }
    if (refused > 0)
        printRefused(refused, firstReason);
    // A server that keeps sending what is refused is waited for longer and longer, as one that
    // fails, until an event brings something that is taken.
    if (stream_)
        stream_->setContentRefused(refused > 0 && documents.empty() && content.removed.empty());
    if (content.kind == DocumentWireFormat::ListenEvent::Kind::State) {
        applyState(documents, content.refused);
    } else if (synced_) {
        applyChanges(documents, content.removed);
    } else {
        print(target_, "ignored changes that came before the state");
    }
}

void HttpDocumentListener::printRefused(std::size_t count, const std::string& firstReason) {
    if (count == 1)
        print(target_, "refused a document: " + firstReason);
    else
        print(target_, "refused " + std::to_string(count) +
                           " documents of an event, the first: " + firstReason);
}

void HttpDocumentListener::applyState(const std::vector<DocumentSnapshot>& documents,
                                      const std::vector<std::optional<DocumentPath>>& refused) {
    View next;
    for (const auto& document : documents)
        next.insert_or_assign(document.path.string(), document);
    // A refused document keeps what was stored for it; one whose path is unknown might be any
    // of them, so the whole state is refused.
    for (const auto& path : refused) {
        if (!path) {
            print(target_, "kept the previous snapshot");
            synced_ = true;
            return;
        }
        if (auto it = view_.find(path->string()); it != view_.end())
            next.insert_or_assign(it->first, it->second);
    }
    std::vector<DocumentChange> changes;
    for (const auto& [key, document] : view_)
        if (!next.count(key))
            changes.push_back({DocumentChange::Type::Removed, document});
    for (const auto& [key, document] : next) {
        auto old = view_.find(key);
        if (old == view_.end())
            changes.push_back({DocumentChange::Type::Added, document});
        else if (!old->second.sameContent(document))
            changes.push_back({DocumentChange::Type::Modified, document});
    }
    view_ = std::move(next);
    const bool wasFromCache = lastFromCache_;
    synced_ = true;
    if (context_.cache) {
        std::vector<DocumentSnapshot> stored;
        for (const auto& [key, document] : view_)
            stored.push_back(document);
        context_.cache->replace(target_, stored);
    }
    if (!changes.empty() || !delivered_ || (includeMetadataChanges_ && wasFromCache))
        deliver(std::move(changes), false);
}

void HttpDocumentListener::applyChanges(const std::vector<DocumentSnapshot>& documents,
                                        const std::vector<DocumentPath>& removed) {
    std::vector<DocumentChange> removals;
    std::vector<DocumentPath> gone;
    for (const auto& path : removed) {
        auto it = view_.find(path.string());
        if (it == view_.end())
            continue;
        removals.push_back({DocumentChange::Type::Removed, it->second});
        gone.push_back(path);
        view_.erase(it);
    }
    std::vector<DocumentChange> changes;
    for (const auto& document : documents) {
        auto [it, added] = view_.try_emplace(document.path.string(), document);
        if (added) {
            changes.push_back({DocumentChange::Type::Added, document});
        } else if (!it->second.sameContent(document)) {
            it->second = document;
            changes.push_back({DocumentChange::Type::Modified, document});
        }
    }
    const auto byPath = [](const DocumentChange& a, const DocumentChange& b) {
        return a.document.path.string() < b.document.path.string();
    };
    std::sort(removals.begin(), removals.end(), byPath);
    std::sort(changes.begin(), changes.end(), byPath);
    removals.insert(removals.end(), changes.begin(), changes.end());
    if (context_.cache)
        context_.cache->apply(target_, documents, gone);
    if (!removals.empty())
        deliver(std::move(removals), false);
}

void HttpDocumentListener::deliver(std::vector<DocumentChange> changes, bool fromCache) {
    if (stopped_)
        return;
    delivered_ = true;
    lastFromCache_ = fromCache;
    QuerySnapshot snapshot;
    snapshot.metadata.isFromCache = fromCache;
    for (const auto& [key, document] : view_) {
        snapshot.documents.push_back(document);
        snapshot.documents.back().metadata = snapshot.metadata;
    }
    for (auto& change : changes)
        change.document.metadata = snapshot.metadata;
    snapshot.documentChanges = std::move(changes);
    if (onSnapshot_)
        onSnapshot_(std::move(snapshot));
}
