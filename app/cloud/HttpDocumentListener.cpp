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
    synced_ = false;
    status_ = 0;
    stream_->start();
}

void HttpDocumentListener::sessionRefused(const platform::Error& error) {
    if (stopped_ || !awaitingSession_)
        return;
    awaitingSession_ = false;
    print(target_, "stopped listening: " + error.message);
    if (onError_)
        onError_(error);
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
    synced_ = false;
    if (status_ >= 200 && status_ < 300 && context_.sessionWorked)
        context_.sessionWorked();
}

void HttpDocumentListener::received(platform::EventStreamUpdate update) {
    if (status_ < 200 || status_ >= 300)
        return; // an error page, not events
    for (const auto& event : update.events) {
        handle(event);
        if (stopped_)
            return;
    }
    if (update.overflowed)
        print(target_, "an event too large to take: the stream is dropped and opened again later");
    // The server's reconnection delay, but never a busy loop.
    if (update.retry && stream_)
        stream_->setInitialDelay(
            std::max<platform::SteadyClock::duration>(*update.retry, minimumRetry));
}

bool HttpDocumentListener::ended(const platform::HttpResult& result) {
    synced_ = false;
    const long status = result.error ? 0 : result.response.status;
    status_ = 0;
    if (status == 401 && context_.renewSession && context_.renewSession()) {
        awaitingSession_ = true;
        return false; // restart() resumes with the new session
    }
    if (auto error = finalError(status)) {
        print(target_, "stopped listening: " + error->message);
        if (onError_)
            onError_(*error);
        return false;
    }
    // Off the server now: what this listener holds is the cache's view.
    if (includeMetadataChanges_ && delivered_ && !lastFromCache_)
        deliver({}, true);
    return !stopped_;
}

void HttpDocumentListener::handle(const platform::ServerSentEvent& event) {
    auto decoded = DocumentWireFormat::decodeListenEvent(event.type, event.data,
                                                         target_.isDocument());
    if (!decoded.ok()) {
        print(target_, "ignored an event: " + decoded.error().message);
        return;
    }
    auto& content = decoded.value();
    for (const auto& error : content.errors)
        print(target_, "refused a document: " + error.message);
    std::vector<DocumentSnapshot> documents;
    for (auto& document : content.documents) {
        if (belongs(document.path))
            documents.push_back(std::move(document));
        else
            print(target_,
                  "refused " + platform::excerpt(document.path.string()) + ", which is not in it");
    }
    if (content.kind == DocumentWireFormat::ListenEvent::Kind::State) {
        applyState(documents, content.refused);
    } else if (synced_) {
        applyChanges(documents, content.removed);
    } else {
        print(target_, "ignored changes that came before the state");
    }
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
