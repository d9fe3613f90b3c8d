#pragma once

#include "app/cloud/DocumentCache.h"
#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/QuerySnapshot.h"
#include "platform/http/EventStreamParser.h"
#include "platform/http/ReconnectingStream.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// One snapshot listener of HttpDocumentStore: it replays the cached snapshot of its target,
// keeps an event stream of the target open (reconnecting with back-off), and turns the stream's
// events into snapshots with the changes since the previous one. A document target is handled
// as a collection of at most one document. Lives on the store's executor; events are decoded on
// the decoder and come back in the stream's order, so a large one holds up no other work.
// While every event is refused (undecodable, or all its documents refused), the stream is
// opened again with a growing delay, as after a failure, until an event is taken.
class HttpDocumentListener : public std::enable_shared_from_this<HttpDocumentListener> {
public:
    struct Context {
        std::shared_ptr<platform::Executor> executor;
        // Where events are decoded: a serial queue off the executor's thread.
        std::shared_ptr<platform::Executor> decoder;
        platform::HttpClient* http = nullptr;
        // The listen request of the target with the current credentials.
        std::function<platform::HttpRequest()> makeRequest;
        std::shared_ptr<DocumentCache> cache; // none: persistence is off
        platform::ReconnectingStream::Backoff backoff;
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

    // Replays the cache and opens the stream.
    void start();
    // Closes the stream and opens it again (new credentials); a listener that had ended for a
    // refused sign-in starts listening again.
    void restart();
    // The session could not be renewed: a listener waiting for it ends with the error.
    void sessionRefused(const platform::Error& error);
    // Ends the listener; no handler runs afterwards.
    void stop();
    bool isStopped() const { return stopped_; }
    const DocumentPath& target() const { return target_; }

private:
    using View = std::map<std::string, DocumentSnapshot>;

    using DecodedEvent = DocumentWireFormat::Result<DocumentWireFormat::ListenEvent>;

    void opened(const platform::HttpResponse& head);
    void received(platform::EventStreamUpdate update);
    bool ended(const platform::HttpResult& result);
    // Runs the step once the events received before it have been handled; at once when none
    // is still being decoded.
    void inOrder(std::function<void()> step);
    void decodeInOrder(platform::ServerSentEvent event);
    void handle(DecodedEvent decoded);
    // One line for the documents an event refused: how many, and why the first was.
    void printRefused(std::size_t count, const std::string& firstReason);
    void applyState(const std::vector<DocumentSnapshot>& documents,
                    const std::vector<std::optional<DocumentPath>>& refused);
    void applyChanges(const std::vector<DocumentSnapshot>& documents,
                      const std::vector<DocumentPath>& removed);
    bool belongs(const DocumentPath& path) const;
    void deliver(std::vector<DocumentChange> changes, bool fromCache);

    DocumentPath target_;
    bool includeMetadataChanges_;
    Context context_;
    SnapshotHandler onSnapshot_;
    ErrorHandler onError_;
    std::unique_ptr<platform::ReconnectingStream> stream_;

    View view_;
    bool stopped_ = false;
    bool delivered_ = false;       // a snapshot was delivered
    bool lastFromCache_ = true;    // the from-cache flag of the last snapshot delivered
    bool synced_ = false;          // the stream sent the target's state on this connection
    long status_ = 0;              // the status of the current connection's response
    bool awaitingSession_ = false; // refused with 401, waiting for a renewed session
    std::size_t inFlight_ = 0;     // events and steps on their way through the decoder
};
