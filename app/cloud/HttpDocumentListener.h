#pragma once

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentSet.h"
#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/QuerySnapshot.h"
#include "app/cloud/QueuedDocumentCache.h"
#include "platform/http/EventStreamParser.h"
#include "platform/http/ReconnectingStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

// One snapshot listener of HttpDocumentStore: it replays the cached snapshot of its target,
// keeps an event stream of the target open (reconnecting with back-off), and turns the stream's
// events into snapshots with the changes since the previous one. A document target is handled
// as a collection of at most one document. Lives on the store's executor; events are decoded on
// the decoder and come back in the stream's order, so a large one holds up no other work.
// Events that wait on the executor together are applied together: one snapshot with their net
// changes (a change of the from-cache flag is a snapshot of its own). The view of the target is
// a DocumentSet: a snapshot shares it, and an event costs what it changes. The view is bounded
// (Context::maxDocuments, Context::maxBytes): an event that would take it past either is
// refused whole, as one too large. The cache follows what was delivered: a snapshot's changes
// are written once it is delivered (its owner has taken them), one write at a time, what is
// delivered meanwhile going into the next, and what is still to be written when the listener
// stops is asked of the cache then, so a later replay of the target reads it. The cache counts
// the target in use until then: when it starts after a listener that did not end so (the
// program was killed), its owner may hold changes the cache missed, and the first state from
// the server is delivered even without changes, so that the owner can take the server's view
// whole. Refused content is told per connection: the first refusal in full, then how much more
// at most once a minute and when the connection ends. A connection that brought an event of
// which nothing was taken (undecodable, all its documents refused, or refused for its size)
// counts as a failed attempt, so the stream is opened again with a growing delay until a
// connection's content is taken. Content refused for its size (an event over the cap, too large
// to decode, or past the view's bound) is also told to the owner, through the error handler
// with DocumentStoreError::resourceExhausted (the listener goes on); the next content taken then
// brings a snapshot, with or without changes. What was read of the stream but not yet applied is
// bounded (Context::maxUnhandled; its text until it is decoded, then what decoding made of it):
// past it the stream pauses until events have been applied.
class HttpDocumentListener : public std::enable_shared_from_this<HttpDocumentListener> {
public:
    struct Context {
        std::shared_ptr<platform::Executor> executor;
        // Where events are decoded: a serial queue off the executor's thread.
        std::shared_ptr<platform::Executor> decoder;
        platform::HttpClient* http = nullptr;
        // The listen request of the target with the current credentials.
        std::function<platform::HttpRequest()> makeRequest;
        std::shared_ptr<QueuedDocumentCache> cache; // none: persistence is off
        platform::ReconnectingStream::Backoff backoff;
        // The largest event taken; a larger one drops the stream.
        std::size_t maxEventSize = platform::EventStreamParser::defaultMaxEventSize;
        // The most that events read but not yet applied may take: their text until they are
        // decoded, then what decoding made of them (see HttpStream::maxUnhandled).
        std::size_t maxUnhandled = 0;
        // The most memory taking one event may need; a larger one is refused.
        std::size_t maxEventMemory = DocumentWireFormat::defaultMaxEventMemory;
        // The most documents the view holds, and the most memory they take
        // (DocumentSet::footprint); an event that would take it past either is refused.
        std::size_t maxDocuments = SIZE_MAX;
        std::size_t maxBytes = SIZE_MAX;
        // The server refused the session (401): true when a new one is on its way, and the
        // listener waits for restart() instead of ending with the error.
        std::function<bool()> renewSession;
        // A stream opened with a 2xx status.
        std::function<void()> sessionWorked;
    };
    using SnapshotHandler = std::function<void(QuerySnapshot)>;
    using ErrorHandler = std::function<void(const platform::Error&)>;

    HttpDocumentListener(DocumentPath target, bool includeMetadataChanges, Context context,
                         SnapshotHandler onSnapshot, ErrorHandler onError);
    ~HttpDocumentListener();

    // Replays the cache, then opens the stream.
    void start();
    // Closes the stream and opens it again (new credentials); a listener that had ended for a
    // refused sign-in starts listening again.
    void restart();
    // The session could not be renewed: a listener waiting for it ends with the error.
    void sessionRefused(const platform::Error& error);
    // Ends the listener; no handler runs afterwards. What its snapshots brought that the cache
    // may not hold yet is asked of the cache now, before anything asked after this call.
    void stop();
    bool isStopped() const { return stopped_; }
    const DocumentPath& target() const { return target_; }

private:
    using DecodedEvent = DocumentWireFormat::Result<DocumentWireFormat::ListenEvent>;
    using Step = std::function<void()>;
    // What waits on the executor, in the stream's order.
    using Item = std::variant<DecodedEvent, Step>;

    void replayed(QueuedDocumentCache::Replay replay);
    void listen();
    void opened(const platform::HttpResponse& head);
    void received(platform::EventStreamUpdate update);
    bool ended(const platform::HttpResult& result);
    // Runs the step once what was received before it has been handled; at once when nothing is
    // waiting.
    void inOrder(Step step);
    // The same, with nothing waiting undecoded: behind what the decoder has and what came back.
    void sequence(Step step);
    // `hold` keeps the events counted against the stream's bound until they are handled: by
    // their text until they are decoded, then by what their decoding takes. One batch is decoded
    // at a time, the next once its outcome is back: the others wait as text, which takes less
    // than their decoding.
    void decodeInOrder(std::vector<platform::ServerSentEvent> events,
                       std::shared_ptr<platform::UnhandledEvents> hold);
    void startDecoding(std::vector<platform::ServerSentEvent> events,
                       std::shared_ptr<platform::UnhandledEvents> hold);
    // Sends the next batch that waits to the decoder, and the steps before it in order.
    void decodeNext();
    void arrived(std::vector<Item> items);
    // Handles what waits, for a slice of time at most, then flushes.
    void drain();
    void handle(DecodedEvent decoded);
    // False when the event is refused: the view would pass its bound.
    bool applyState(std::vector<DocumentSnapshot> documents,
                    const std::vector<std::optional<DocumentPath>>& refused);
    bool applyChanges(std::vector<DocumentSnapshot> documents,
                      const std::vector<DocumentPath>& removed);
    // Frees the documents on the decoder's queue.
    void discard(std::vector<DocumentSnapshot> documents);
    // Whether a view of that many documents taking that much is within the bound; refused
    // content (with its line) when it is not.
    bool withinBound(std::size_t documents, std::size_t bytes);
    // The changes since the last snapshot: one snapshot, then the cache to write.
    void flush();
    // One write at a time: what is delivered meanwhile goes in the next.
    void writeCache();
    // At the end: the last write, the whole last snapshot when a write is on its way, failed, or
    // is still to come.
    void finishCache();
    // What unwritten_ holds, as documents to store and paths to remove; it is emptied.
    std::pair<std::vector<DocumentSnapshot>, std::vector<DocumentPath>> takeUnwritten();
    bool belongs(const DocumentPath& path) const;
    void deliver(std::vector<DocumentChange> changes, bool fromCache);

    // Refused content of the current connection: the first line in full, then counts.
    void refusedContent(std::size_t documents, const std::string& line, bool nothingTaken);
    // An event refused for its size (over the cap, or too large to decode): refused content, and
    // the owner hears of it (with an error that does not end the listener) once its flush comes.
    void refusedAsTooLarge(const std::string& line);
    void tellRefusals();
    // The current connection is over (it ended, or another opened): what it refused is told,
    // and the back-off hears whether its content was taken.
    void concludeConnection();

    DocumentPath target_;
    bool includeMetadataChanges_;
    Context context_;
    SnapshotHandler onSnapshot_;
    ErrorHandler onError_;
    std::unique_ptr<platform::ReconnectingStream> stream_;

    DocumentSet view_;          // every event applied
    DocumentSet lastDelivered_; // the last snapshot delivered
    // The ids at which view_ may differ from lastDelivered_.
    std::set<std::string> changed_;
    bool stateTaken_ = false;    // a server state was applied since the last flush
    bool serverChanges_ = false; // server content was applied since the last flush
    bool cacheOpened_ = false;   // the cache counts this listener until it is closed
    bool cacheCurrent_ = false;  // the cache holds lastDelivered_ but for what is unwritten
    bool cacheWriting_ = false;  // a write is on its way
    bool cacheDue_ = false;      // server content came since the last write was asked for
    bool cacheFailed_ = false;   // the last write failed and the whole view is not yet asked for
    // The previous listener of the target did not end cleanly: the first server state is
    // delivered even without changes.
    bool uncleanStart_ = false;
    // What changed in the cache's documents, by id, since the last write was asked for (none:
    // removed).
    std::map<std::string, std::optional<DocumentSnapshot>> unwritten_;
    bool stopped_ = false;
    bool delivered_ = false;       // a snapshot was delivered
    bool lastFromCache_ = true;    // the from-cache flag of the last snapshot delivered
    bool synced_ = false;          // the stream sent the target's state on this connection
    long status_ = 0;              // the status of the current connection's response
    bool awaitingSession_ = false; // refused with 401, waiting for a renewed session
    std::size_t inFlight_ = 0;     // decoder tasks whose outcome has not come back
    bool decoding_ = false;        // a batch of events is with the decoder
    struct Undecoded {
        std::vector<platform::ServerSentEvent> events;
        std::shared_ptr<platform::UnhandledEvents> hold;
    };
    // Received while a batch was with the decoder, and the steps after them.
    std::deque<std::variant<Undecoded, Step>> undecoded_;
    std::deque<Item> waiting_; // come back, not yet handled
    bool drainPosted_ = false;
    bool refusedLast_ = false;       // the latest server content was refused for its size
    bool ownerToldTooLarge_ = false; // the owner was told so, and no snapshot has followed

    struct Refusals {
        bool told = false;         // the first refusal of the connection was told
        bool nothingTaken = false; // an event of which nothing was taken
        bool taken = false;        // an event was taken
        std::size_t events = 0;    // refusing events since the last line
        std::size_t documents = 0; // documents they refused
        platform::SteadyClock::time_point toldAt{};
        std::shared_ptr<platform::Timer> timer;
    };
    Refusals refusals_;
};
