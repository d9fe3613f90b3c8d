#include "app/cloud/HttpDocumentListener.h"

#include "app/cloud/DocumentStoreError.h"
#include "app/cloud/DocumentWireFormat.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <new>
#include <thread>

namespace {

constexpr auto minimumRetry = std::chrono::milliseconds(250);
// How long one turn of the executor may spend on waiting events before other work runs.
constexpr auto drainSlice = std::chrono::milliseconds(20);
// Counts of refused content are told at most this often on one connection.
constexpr auto refusalLineInterval = std::chrono::minutes(1);
// Decoding this much event text at once frees enough to give back to the system at once.
constexpr std::size_t largeEventText = 1 << 20;
// So does a snapshot that replaces documents taking this much.
constexpr std::size_t largeChange = 4 << 20;

void print(const DocumentPath& target, const std::string& what) {
    platform::printLine("HttpDocumentStore: " + target.string() + ": " + what);
}

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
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

// "31.6 MiB".
std::string mebibytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    return text;
}

bool tooLarge(const platform::Error& error) {
    return error.domain == DocumentStoreError::domain &&
           error.code == DocumentStoreError::resourceExhausted;
}

// One event decoded. One too large to decode (in the memory available, or at all) is refused
// with its size.
DocumentWireFormat::Result<DocumentWireFormat::ListenEvent>
decode(const platform::ServerSentEvent& event, bool documentTarget, std::size_t maxMemory) {
    auto decoded = [&]() -> DocumentWireFormat::Result<DocumentWireFormat::ListenEvent> {
        try {
            return DocumentWireFormat::decodeListenEvent(event.type, event.data, documentTarget,
                                                         maxMemory);
        } catch (const std::bad_alloc&) {
            return DocumentStoreError::make(DocumentStoreError::resourceExhausted,
                                            "too large to decode in the memory available");
        }
    }();
    if (decoded.ok() || !tooLarge(decoded.error()))
        return decoded;
    return DocumentStoreError::make(DocumentStoreError::resourceExhausted,
                                    "an event of " + mebibytes(event.data.size()) + ": " +
                                        decoded.error().message);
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
    if (!context_.cache) {
        listen();
        return;
    }
    cacheOpened_ = true;
    context_.cache->open(target_, context_.maxDocuments, context_.maxBytes,
                         [weak = weak_from_this()](QueuedDocumentCache::Replay replay) {
                             if (auto self = weak.lock())
                                 self->replayed(std::move(replay));
                         });
}

void HttpDocumentListener::replayed(QueuedDocumentCache::Replay replay) {
    if (stopped_)
        return;
    uncleanStart_ = !replay.endedCleanly;
    if (replay.documents) {
        // The cache holds what is replayed: the first write is of what changes.
        cacheCurrent_ = true;
        view_ = lastDelivered_ = std::move(*replay.documents);
        deliver(std::move(replay.added), true);
    }
    listen();
}

void HttpDocumentListener::listen() {
    if (stopped_)
        return;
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
    handlers.maxEventSize = context_.maxEventSize;
    handlers.maxUnhandled = context_.maxUnhandled;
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
    inOrder([this] {
        synced_ = false;
        concludeConnection();
    });
    stream_->start();
}

void HttpDocumentListener::sessionRefused(const platform::Error& error) {
    if (stopped_ || !awaitingSession_)
        return;
    awaitingSession_ = false;
    inOrder([this, error] {
        flush();
        print(target_, "stopped listening: " + error.message);
        if (onError_ && !stopped_)
            onError_(error);
    });
}

void HttpDocumentListener::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    undecoded_.clear();
    finishCache();
    if (refusals_.timer)
        refusals_.timer->invalidate();
    if (stream_)
        stream_->stop();
}

bool HttpDocumentListener::belongs(const DocumentPath& path) const {
    return path.isInTarget(target_);
}

void HttpDocumentListener::opened(const platform::HttpResponse& head) {
    status_ = head.status;
    inOrder([this] {
        synced_ = false;
        concludeConnection();
    });
    if (status_ >= 200 && status_ < 300 && context_.sessionWorked)
        context_.sessionWorked();
}

void HttpDocumentListener::received(platform::EventStreamUpdate update) {
    if (status_ < 200 || status_ >= 300)
        return; // an error page, not events
    if (!update.events.empty())
        decodeInOrder(std::move(update.events), std::move(update.hold));
    if (update.overflowed)
        inOrder([this] {
            refusedAsTooLarge("refused an event over " +
                              std::to_string(context_.maxEventSize >> 20) +
                              " MiB: the stream is dropped and opened again later");
            flush();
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
        inOrder([this] {
            synced_ = false;
            concludeConnection();
        });
        return false; // restart() resumes with the new session
    }
    auto error = finalError(status);
    // The attempt is judged once its events have been handled.
    std::optional<std::size_t> held;
    if (!error && !stopped_ && stream_ && (inFlight_ > 0 || !waiting_.empty()))
        held = stream_->holdNextAttempt();
    inOrder([this, error, held] {
        synced_ = false;
        concludeConnection();
        if (held && stream_)
            stream_->releaseNextAttempt(*held);
        flush();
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

void HttpDocumentListener::inOrder(Step step) {
    if (!undecoded_.empty()) {
        undecoded_.emplace_back(std::move(step));
        return;
    }
    sequence(std::move(step));
}

void HttpDocumentListener::sequence(Step step) {
    if (inFlight_ == 0 && waiting_.empty()) {
        step();
        return;
    }
    if (inFlight_ == 0) {
        arrived({std::move(step)});
        return;
    }
    ++inFlight_;
    context_.decoder->post(
        [executor = context_.executor, weak = weak_from_this(), step = std::move(step)] {
            executor->post([weak, step] {
                if (auto self = weak.lock()) {
                    --self->inFlight_;
                    self->arrived({step});
                }
            });
        });
}

void HttpDocumentListener::decodeInOrder(std::vector<platform::ServerSentEvent> events,
                                         std::shared_ptr<platform::UnhandledEvents> hold) {
    if (decoding_) {
        undecoded_.emplace_back(Undecoded{std::move(events), std::move(hold)});
        return;
    }
    startDecoding(std::move(events), std::move(hold));
}

void HttpDocumentListener::decodeNext() {
    while (!undecoded_.empty() && !decoding_) {
        auto next = std::move(undecoded_.front());
        undecoded_.pop_front();
        if (auto* step = std::get_if<Step>(&next))
            sequence(std::move(*step));
        else
            startDecoding(std::move(std::get<Undecoded>(next).events),
                          std::move(std::get<Undecoded>(next).hold));
    }
}

void HttpDocumentListener::startDecoding(std::vector<platform::ServerSentEvent> events,
                                         std::shared_ptr<platform::UnhandledEvents> hold) {
    // What the decoder needs besides memory for the decoding itself is made here.
    auto text = std::make_shared<std::vector<platform::ServerSentEvent>>(std::move(events));
    auto items = std::make_shared<std::vector<Item>>();
    items->reserve(text->size() + 1);
    // They count against the stream's bound until they have been handled.
    Step handled([hold] {});
    platform::Task back = [weak = weak_from_this(), items] {
        if (auto self = weak.lock()) {
            --self->inFlight_;
            self->decoding_ = false;
            self->arrived(std::move(*items));
            self->decodeNext();
        }
    };
    ++inFlight_;
    decoding_ = true;
    context_.decoder->post([executor = context_.executor, documentTarget = target_.isDocument(),
                            maxMemory = context_.maxEventMemory, text, items,
                            handled = std::move(handled), back = std::move(back),
                            hold = std::move(hold)]() mutable {
        try {
            // What is counted: the text of the events not decoded yet, and what the decoded
            // ones have become.
            std::size_t unread = 0;
            for (const auto& event : *text)
                unread += event.type.size() + event.data.size() + event.lastEventId.size();
            std::size_t built = 0;
            std::size_t decoded = 0;
            for (auto& event : *text) {
                items->emplace_back(decode(event, documentTarget, maxMemory));
                if (auto* taken = std::get_if<DecodedEvent>(&items->back()); taken && taken->ok()) {
                    built += taken->value().memory;
                    // In id order here, not on the executor.
                    auto& documents = taken->value().documents;
                    documents = DocumentSet::byId(std::move(documents));
                }
                unread -= event.type.size() + event.data.size() + event.lastEventId.size();
                decoded += event.data.size();
                std::string().swap(event.data);
                if (hold)
                    hold->recount(unread + built);
            }
            // What the decoding of a large text freed goes back to the system now, rather than
            // staying with this thread's heap.
            if (decoded >= largeEventText)
                ::malloc_trim(0);
        } catch (const std::bad_alloc&) {
            // Decoded or not, these events are refused, once their text has made room.
            text.reset();
            items->clear();
            try {
                items->emplace_back(DocumentStoreError::make(
                    DocumentStoreError::resourceExhausted,
                    "events too large to decode in the memory available"));
            } catch (const std::bad_alloc&) {
            }
        }
        items->emplace_back(std::move(handled));
        hold.reset(); // the items hold the count now
        // Back on the executor, however long memory takes to come back for that: the listener
        // holds every later step until this decoding is counted back.
        for (;;) {
            try {
                executor->post(back);
                return;
            } catch (const std::bad_alloc&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
}

void HttpDocumentListener::arrived(std::vector<Item> items) {
    if (stopped_)
        return;
    for (auto& item : items)
        waiting_.push_back(std::move(item));
    if (drainPosted_)
        return;
    drainPosted_ = true;
    context_.executor->post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->drain();
    });
}

void HttpDocumentListener::drain() {
    drainPosted_ = false;
    const auto started = std::chrono::steady_clock::now();
    while (!waiting_.empty() && !stopped_) {
        Item item = std::move(waiting_.front());
        waiting_.pop_front();
        if (auto* step = std::get_if<Step>(&item))
            (*step)();
        else
            handle(std::move(std::get<DecodedEvent>(item)));
        if (!waiting_.empty() && std::chrono::steady_clock::now() - started >= drainSlice) {
            // The rest in a later turn, after what else waits on the executor.
            arrived({});
            break;
        }
    }
    if (stopped_) {
        waiting_.clear();
        return;
    }
    flush();
}

void HttpDocumentListener::handle(DecodedEvent decoded) {
    if (!decoded.ok()) {
        if (tooLarge(decoded.error()))
            refusedAsTooLarge("refused " + decoded.error().message);
        else
            refusedContent(0, "ignored an event: " + decoded.error().message, true);
        return;
    }
    auto& content = decoded.value();
    const bool state = content.kind == DocumentWireFormat::ListenEvent::Kind::State;
    if (!state && !synced_) {
        refusedContent(content.documents.size() + content.refused.size(),
                       "ignored changes that came before the state", true);
        return;
    }
    std::size_t refused = content.refused.size();
    std::string firstReason = content.firstRefusal ? content.firstRefusal->message : "";
    std::vector<DocumentSnapshot> documents;
    documents.reserve(content.documents.size());
    for (auto& document : content.documents) {
        if (belongs(document.path))
            documents.push_back(std::move(document));
        else if (refused++ == 0)
            firstReason = platform::excerpt(document.path.string()) + " is not in it";
    }
    // A refused document whose path is unknown might be any of them: the whole state is refused.
    const bool wholeStateRefused =
        state && std::any_of(content.refused.begin(), content.refused.end(),
                             [](const auto& path) { return !path; });
    const bool nothingTaken =
        wholeStateRefused || (refused > 0 && documents.empty() && content.removed.empty());
    if (refused > 0)
        refusedContent(refused,
                       (refused == 1 ? "refused a document: "
                                     : "refused " + std::to_string(refused) +
                                           " documents of an event, the first: ") +
                           firstReason + (wholeStateRefused ? "; kept the previous snapshot" : ""),
                       nothingTaken);
    const bool applied = state ? applyState(std::move(documents), content.refused)
                               : applyChanges(std::move(documents), content.removed);
    if (applied && !nothingTaken) {
        refusals_.taken = true;
        refusedLast_ = false;
    }
}

void HttpDocumentListener::refusedContent(std::size_t documents, const std::string& line,
                                          bool nothingTaken) {
    // A server that keeps sending what is refused is waited for longer and longer, as one that
    // fails, until a connection brings only content that is taken.
    if (nothingTaken) {
        refusals_.nothingTaken = true;
        if (stream_)
            stream_->setContentRefused(true);
    }
    const auto now = context_.executor->now();
    if (!refusals_.told) {
        refusals_.told = true;
        refusals_.toldAt = now;
        print(target_, line);
        return;
    }
    ++refusals_.events;
    refusals_.documents += documents;
    if (now - refusals_.toldAt >= refusalLineInterval) {
        tellRefusals();
    } else if (!refusals_.timer) {
        refusals_.timer = context_.executor->postAfter(refusals_.toldAt + refusalLineInterval - now,
                                                       [weak = weak_from_this()] {
                                                           if (auto self = weak.lock())
                                                               self->tellRefusals();
                                                       });
    }
}

void HttpDocumentListener::refusedAsTooLarge(const std::string& line) {
    refusedContent(0, line, true);
    refusedLast_ = true;
}

void HttpDocumentListener::tellRefusals() {
    if (refusals_.timer)
        refusals_.timer->invalidate();
    refusals_.timer.reset();
    if (refusals_.events == 0 || stopped_)
        return;
    print(target_, "refused content in " + counted(refusals_.events, "more event") +
                       " of this connection (" + counted(refusals_.documents, "document") + ")");
    refusals_.events = 0;
    refusals_.documents = 0;
    refusals_.toldAt = context_.executor->now();
}

void HttpDocumentListener::concludeConnection() {
    tellRefusals();
    const bool taken = refusals_.taken && !refusals_.nothingTaken;
    refusals_ = {};
    if (taken && stream_)
        stream_->setContentRefused(false);
}

namespace {

const std::string& idOf(const DocumentSet::Entry& entry) {
    return entry.document->documentID();
}
const std::string& idOf(const DocumentSnapshot& document) {
    return document.documentID();
}
const std::string& idOf(const std::string& id) {
    return id;
}

} // namespace

bool HttpDocumentListener::withinBound(std::size_t documents, std::size_t bytes) {
    if (documents <= context_.maxDocuments && bytes <= context_.maxBytes)
        return true;
    refusedAsTooLarge("refused an event: the view would hold " + std::to_string(documents) +
                      " documents taking " + mebibytes(bytes) + ", more than " +
                      std::to_string(context_.maxDocuments) + " or " +
                      mebibytes(context_.maxBytes));
    return false;
}

bool HttpDocumentListener::applyState(std::vector<DocumentSnapshot> documents,
                                      const std::vector<std::optional<DocumentPath>>& refused) {
    if (std::any_of(refused.begin(), refused.end(), [](const auto& path) { return !path; })) {
        synced_ = true;
        return true; // kept the previous snapshot
    }
    // A refused document keeps what was stored for it.
    std::set<std::string> kept;
    for (const auto& path : refused)
        if (belongs(*path) && view_.find(path->lastSegment()))
            kept.insert(path->lastSegment());
    documents = DocumentSet::byId(std::move(documents));
    std::erase_if(documents,
                  [&](const auto& document) { return kept.count(document.documentID()); });
    // What each document takes: the view's entry of one unchanged, else a new one.
    std::vector<const DocumentSet::Entry*> same(documents.size());
    std::vector<std::size_t> footprints(documents.size());
    std::size_t bytes = 0;
    for (const auto& id : kept)
        bytes += view_.findEntry(id)->footprint;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto* old = view_.findEntry(documents[i].documentID());
        if (old && old->document->sameContent(documents[i]))
            same[i] = old;
        footprints[i] = same[i] ? old->footprint : DocumentSet::footprintOf(documents[i]);
        bytes += footprints[i];
    }
    if (!withinBound(documents.size() + kept.size(), bytes)) {
        // Changes that follow are of a state not taken: ignored until the next state.
        synced_ = false;
        discard(std::move(documents));
        return false;
    }
    synced_ = true;
    std::vector<DocumentSet::Entry> next;
    next.reserve(documents.size() + kept.size());
    auto keep = kept.begin();
    const auto keepBefore = [&](const std::string* id) {
        for (; keep != kept.end() && (!id || *keep < *id); ++keep)
            next.push_back(*view_.findEntry(*keep));
    };
    bool changed = false;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto& id = documents[i].documentID();
        keepBefore(&id);
        if (same[i]) {
            next.push_back(*same[i]);
            continue;
        }
        changed = true;
        changed_.insert(id);
        next.push_back(
            {std::make_shared<const DocumentSnapshot>(std::move(documents[i])), footprints[i]});
    }
    keepBefore(nullptr);
    for (const auto& document : view_)
        if (!std::binary_search(next.begin(), next.end(), document.documentID(),
                                [](const auto& a, const auto& b) { return idOf(a) < idOf(b); })) {
            changed = true;
            changed_.insert(document.documentID());
        }
    // A state that changes nothing keeps the view as it is.
    if (changed)
        view_ = DocumentSet::fromEntries(std::move(next));
    discard(std::move(documents)); // those the view held already
    stateTaken_ = true;
    serverChanges_ = true;
    return true;
}

bool HttpDocumentListener::applyChanges(std::vector<DocumentSnapshot> documents,
                                        const std::vector<DocumentPath>& removed) {
    // Those the view holds already stay behind, to be freed off the executor.
    std::vector<DocumentSnapshot> same;
    documents = DocumentSet::byId(std::move(documents));
    std::erase_if(documents, [&](auto& document) {
        const auto* old = view_.find(document.documentID());
        if (!old || !old->sameContent(document))
            return false;
        same.push_back(std::move(document));
        return true;
    });
    discard(std::move(same));
    std::size_t count = view_.size();
    std::size_t bytes = view_.footprint();
    std::vector<std::size_t> footprints;
    footprints.reserve(documents.size());
    for (const auto& document : documents) {
        footprints.push_back(DocumentSet::footprintOf(document));
        bytes += footprints.back();
        if (const auto* old = view_.findEntry(document.documentID()))
            bytes -= old->footprint;
        else
            ++count;
    }
    // Removed, unless put back by the same event.
    std::set<std::string> gone;
    for (const auto& path : removed) {
        const auto& id = path.lastSegment();
        const auto* old = belongs(path) ? view_.findEntry(id) : nullptr;
        if (!old || gone.count(id) ||
            std::binary_search(documents.begin(), documents.end(), id,
                               [](const auto& a, const auto& b) { return idOf(a) < idOf(b); }))
            continue;
        gone.insert(id);
        bytes -= old->footprint;
        --count;
    }
    if (!withinBound(count, bytes)) {
        discard(std::move(documents));
        return false;
    }
    std::vector<DocumentSet::Entry> put;
    put.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        changed_.insert(documents[i].documentID());
        put.push_back(
            {std::make_shared<const DocumentSnapshot>(std::move(documents[i])), footprints[i]});
    }
    changed_.insert(gone.begin(), gone.end());
    view_ = view_.changed(std::move(put), std::vector<std::string>(gone.begin(), gone.end()));
    serverChanges_ = true;
    return true;
}

void HttpDocumentListener::discard(std::vector<DocumentSnapshot> documents) {
    if (documents.empty())
        return;
    // Freed where they were made: a state of thousands of documents takes a while to free.
    context_.decoder->post([doomed = std::make_shared<std::vector<DocumentSnapshot>>(
                                std::move(documents))]() mutable { doomed.reset(); });
}

void HttpDocumentListener::flush() {
    if (stopped_)
        return;
    std::vector<DocumentChange> changes;
    std::vector<DocumentChange> updates;
    const bool fromServer = std::exchange(serverChanges_, false);
    const bool state = std::exchange(stateTaken_, false);
    std::size_t replaced = 0; // what the documents replaced (same content or not) or removed took
    for (const auto& id : changed_) {
        const auto* entry = lastDelivered_.findEntry(id);
        const auto* old = entry ? entry->document.get() : nullptr;
        const auto* now = view_.find(id);
        if (old && old != now)
            replaced += entry->footprint;
        if (!now) {
            if (!old)
                continue;
            changes.push_back({DocumentChange::Type::Removed, *old});
        } else if (!old || !old->sameContent(*now)) {
            updates.push_back(
                {old ? DocumentChange::Type::Modified : DocumentChange::Type::Added, *now});
        } else {
            continue;
        }
        if (fromServer && context_.cache)
            unwritten_.insert_or_assign(id, now ? std::optional(*now) : std::nullopt);
    }
    changed_.clear();
    // Removals first, then additions and modifications, each by id.
    changes.insert(changes.end(), std::make_move_iterator(updates.begin()),
                   std::make_move_iterator(updates.end()));
    // The owner was told that content was refused for its size: content taken since says that
    // it is over, with a snapshot even without changes.
    const bool over = fromServer && ownerToldTooLarge_ && !refusedLast_;
    // After a listener that did not end cleanly, the owner may hold what the cache does not:
    // the server's first state is delivered, with or without changes.
    const bool first =
        state && (!delivered_ || uncleanStart_ || (includeMetadataChanges_ && lastFromCache_));
    if (state)
        uncleanStart_ = false;
    lastDelivered_ = view_;
    if (!changes.empty() || over || first) {
        deliver(std::move(changes), false);
        ownerToldTooLarge_ = false;
    }
    // Written once delivered: what the cache holds, its owner has been given.
    if (fromServer && context_.cache && !stopped_) {
        cacheDue_ = true;
        writeCache();
    }
    if (refusedLast_ && !ownerToldTooLarge_) {
        ownerToldTooLarge_ = true;
        if (onError_)
            onError_(DocumentStoreError::make(
                DocumentStoreError::resourceExhausted,
                "The latest content was too large to take; the listener goes on."));
    }
    // What a large change freed (the documents it replaced, and what the owner made of it) goes
    // back to the system now, rather than staying with the heap between what is kept.
    if (replaced >= largeChange)
        ::malloc_trim(0);
}

void HttpDocumentListener::writeCache() {
    if (cacheWriting_ || !cacheDue_ || stopped_)
        return;
    cacheDue_ = false;
    if (cacheCurrent_ && unwritten_.empty())
        return;
    cacheWriting_ = true;
    // A write that fails has the next one store the whole view.
    auto written = [weak = weak_from_this()](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        self->cacheWriting_ = false;
        if (!ok) {
            self->cacheCurrent_ = false;
            self->cacheFailed_ = true;
        }
        self->writeCache();
    };
    if (!cacheCurrent_) {
        unwritten_.clear();
        cacheCurrent_ = true;
        cacheFailed_ = false;
        context_.cache->replace(target_, lastDelivered_, std::move(written));
        return;
    }
    auto [stored, removed] = takeUnwritten();
    context_.cache->apply(target_, std::move(stored), std::move(removed), std::move(written));
}

std::pair<std::vector<DocumentSnapshot>, std::vector<DocumentPath>>
HttpDocumentListener::takeUnwritten() {
    std::vector<DocumentSnapshot> stored;
    std::vector<DocumentPath> removed;
    for (auto& [id, document] : unwritten_) {
        if (document)
            stored.push_back(std::move(*document));
        else if (auto path = target_.isDocument() ? std::optional(target_) : target_.child(id))
            removed.push_back(std::move(*path));
    }
    unwritten_.clear();
    return {std::move(stored), std::move(removed)};
}

void HttpDocumentListener::finishCache() {
    if (!cacheOpened_)
        return;
    cacheOpened_ = false;
    // The write on its way may still fail: the whole snapshot, so that the cache holds it
    // whatever became of that write.
    if (cacheWriting_ || cacheFailed_ || (!cacheCurrent_ && !unwritten_.empty())) {
        unwritten_.clear();
        context_.cache->close(target_, lastDelivered_, {}, {});
        return;
    }
    auto [stored, removed] = takeUnwritten();
    context_.cache->close(target_, std::nullopt, std::move(stored), std::move(removed));
}

void HttpDocumentListener::deliver(std::vector<DocumentChange> changes, bool fromCache) {
    if (stopped_)
        return;
    delivered_ = true;
    lastFromCache_ = fromCache;
    QuerySnapshot snapshot;
    snapshot.metadata.isFromCache = fromCache;
    snapshot.documents = view_;
    for (auto& change : changes)
        change.document.metadata = snapshot.metadata;
    snapshot.documentChanges = std::move(changes);
    if (onSnapshot_)
        onSnapshot_(std::move(snapshot));
}
