#pragma once

#include "app/cloud/CloudConfiguration.h"
#include "app/cloud/DocumentStore.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ReconnectingStream.h"
#include "platform/keychain/SecretStore.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class HttpDocumentListener;
class QueuedDocumentCache;

// The production DocumentStore: HTTP to the configured cloud host, listening through
// Server-Sent Events, with an SQLite cache of the last snapshots.
//
// The protocol. P = host URL + "/v1/projects/" + project id (CloudConfiguration). Paths in
// URLs are the document or collection path with each segment percent-encoded. JSON bodies are
// UTF-8; documents and values take the forms of DocumentWireFormat.h. Errors answer a non-2xx
// status with {"error": {"code": status, "message": text}}.
// - Sign-in: POST P/auth/signin {"custom_token": token} -> 200 {"session_token": text}; 401 for
//   a token the server did not issue. The session token is kept in the keychain (prefix
//   "CloudDocumentStore", key project id + ".session"), so the sign-in lasts across runs, and
//   goes with every later request as "Authorization: Bearer <session token>". The custom token
//   is kept beside it (key project id + ".token"): when a listen request is refused with 401
//   (the server forgot the session) the store signs in with it again, once, and reconnects
//   every listener; only a refused renewal, or a renewed session refused again before any
//   stream opened, ends the listeners with the error.
// - Sign-out: POST P/auth/signout (with the session) -> 200 {}; sent without waiting for it.
// - Listen: GET P/listen/<path> with "Accept: text/event-stream" -> 200 and an event stream
//   (text/event-stream) that stays open; 401 without a valid session, 400 for an invalid path.
//   On every connection the server first sends the whole target as an event "state", then an
//   event for each later change: "state" again for a document target, "changes" for a
//   collection. Events carry "id" (the server's change number), and the first a "retry"
//   (milliseconds to wait before reconnecting); comment lines keep the connection busy. The
//   client reconnects with back-off after any failure or end, except after 400, 401, 403 or
//   404, which end the listener with an error; a new sign-in or sign-out reconnects every
//   listener. Snapshots are computed on the client by comparing each state or change with the
//   listener's previous view, so a reconnection yields exactly the changes missed.
// - Read (devservice only, not used by the client): GET P/documents/<path>.
//
// A document that fails to decode (a name with a segment over 1,500 bytes among the reasons),
// or that lies outside the target, is refused; the listener keeps what it had for that path.
// Refusals are told once a connection (the first in full, then how many more, at most once a
// minute and when the connection ends). A connection that brought an event of which nothing
// could be taken, or an event over `maxEventSize` (which drops it), is followed by a growing
// delay, as after a failure. Events are decoded on a queue of their own; an event whose taking
// would need more than `maxEventMemory`, whose decoding runs out of memory, or that would take
// the listener's view past `maxCollectionDocuments` or `maxCollectionBytes` is refused, and
// events that wait together are applied together, in the stream's order: one snapshot of their
// net changes, which shares the listener's view (DocumentSet) rather than copying it. An event
// refused for its size is also told to the listener as an error of
// DocumentStoreError::resourceExhausted, after which the listener goes on; the next content
// taken brings a snapshot, with or without changes. Reading pauses while
// `maxUnhandledEventBytes` of a listener's events wait. The cache is read and written on a queue
// of its own, a snapshot's changes once it is delivered; a listener that stops asks at once for
// what it has not written yet, so a listener added later replays the target with it, and the
// store's end waits for all of it. A listener that starts after one that did not end so (the
// program was killed) delivers the server's first state even without changes, so that its
// owner can take the view whole. Configuration comes from the bundle's "CloudService-Info.json"
// unless given. Every call and callback is on the executor.
class HttpDocumentStore final : public DocumentStore,
                                public std::enable_shared_from_this<HttpDocumentStore> {
public:
    // The largest listen event taken. The largest real one is the state of the message
    // collection: the application keeps a message's texts at readable lengths (title 200
    // characters, body 5,000, the other texts 200, call-to-action values 2,048). An ordinary
    // message takes about 1.1 KB: 32 MiB holds some 27,000 of them. Events are decoded as they
    // are read, building only what they carry: such messages take less than four times their
    // size, text included (bench/cloud).
    static constexpr std::size_t maxEventSize = 32 << 20;
    // The most memory taking one event may need (its text, what the JSON reader holds of its
    // longest string or number, what is built of it, and what the listener makes of that); an
    // event that would need more is refused. Four times the cap: an event of any shape costs
    // the program no more than one at the cap of ordinary messages.
    static constexpr std::size_t maxEventMemory = 4 * maxEventSize;
    // The most that a listener's events read but not yet applied may take - their text until
    // they are decoded, then what their decoding made - past which reading pauses (the server
    // meets the connection's flow control) until events have been applied.
    static constexpr std::size_t maxUnhandledEventBytes = maxEventSize;
    // The most a listener's view of its target holds: documents, and what they take in memory
    // (DocumentSet::footprint: an ordinary message some 2.4 KB, one of a short field some
    // 440 bytes). An event that would take the view past either is refused as one too large.
    // Far above the largest real collection, the messages: 12,000 ordinary ones, 12.8 MB as
    // the service sends them, take about 29 MB; some 27,000 fit, as many as an event holds.
    static constexpr std::size_t maxCollectionDocuments = 50'000;
    static constexpr std::size_t maxCollectionBytes = 64 << 20;

    struct Options {
        // The bundled settings when absent (read by configure()).
        std::optional<CloudConfiguration> configuration{};
        std::shared_ptr<platform::Executor> executor{}; // the main queue when null
        // Where listen events are decoded; a serial queue of the store's own when null.
        std::shared_ptr<platform::Executor> decoder{};
        // Where the cache is read and written; a serial queue of the store's own when null.
        std::shared_ptr<platform::Executor> cacheQueue{};
        platform::HttpClient* http = nullptr; // the shared client when null
        // Application Support + "/CloudDocuments.sqlite" when empty.
        std::filesystem::path cacheFile{};
        // The keychain's store when null.
        std::shared_ptr<platform::SecretStore> keychain{};
        // Time allowed to connect (and to answer, for the sign-in requests).
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
        platform::ReconnectingStream::Backoff backoff{};
        // A further CA to trust (a test server's).
        std::optional<std::filesystem::path> extraCaFile{};
    };

    static std::shared_ptr<HttpDocumentStore> create(Options options);
    // The application's store, made on first use with the default options.
    static std::shared_ptr<HttpDocumentStore> shared();

    void configure() override;
    void setPersistenceEnabled(bool enabled) override;
    void signInWithCustomToken(const std::string& token, SignInCompletion completion) override;
    std::optional<platform::Error> signOut() override;
    bool isSignedIn() const override;
    ListenerRegistration addDocumentListener(const DocumentPath& path, bool includeMetadataChanges,
                                             DocumentListener listener) override;
    ListenerRegistration addCollectionListener(const DocumentPath& path,
                                               bool includeMetadataChanges,
                                               QueryListener listener) override;

    // Listeners not removed.
    std::size_t listenerCount() const;

private:
    struct CreateKey {};

public:
    HttpDocumentStore(Options options, CreateKey); // through create()
    ~HttpDocumentStore() override;

private:
    using SnapshotHandler = std::function<void(QuerySnapshot)>;
    using ErrorHandler = std::function<void(const platform::Error&)>;

    // The error handler runs instead when the path is not of the kind asked for.
    ListenerRegistration listen(const DocumentPath& path, bool documentTarget,
                                bool includeMetadataChanges, SnapshotHandler onSnapshot,
                                ErrorHandler onError);
    platform::HttpRequest request(platform::HttpMethod method, const std::string& url) const;
    std::string keychainKey() const;
    std::string tokenKeychainKey() const;
    std::shared_ptr<QueuedDocumentCache> cache();
    void restartListeners();
    // Posts the sign-in request of a custom token; the completion gets the session or an error.
    void requestSession(const std::string& token,
                        std::function<void(std::optional<std::string> session,
                                           std::optional<platform::Error> error)>
                            completion);
    // Keeps a new session (and the token it came from) in memory and in the keychain.
    void keepSession(const std::string& session, const std::optional<std::string>& token);
    // A listener's session was refused: true when a new one is being fetched with the kept
    // custom token (the listener then waits for restartListeners).
    bool renewSession();
    void cancelRenewal();
    void sessionRenewed(std::optional<std::string> session, std::optional<platform::Error> error);

    Options options_;
    std::optional<CloudConfiguration> configuration_;
    bool configured_ = false;
    bool persistence_ = true;
    std::shared_ptr<QueuedDocumentCache> cache_;
    // The cache queue when the store made it: what the listeners still had to write goes before
    // the store.
    std::shared_ptr<platform::SerialQueue> ownCacheQueue_;
    std::optional<std::string> session_;
    // The custom token of the last sign-in, to sign in again when the server forgets the session
    // (it restarted, or the session expired).
    std::optional<std::string> customToken_;
    bool renewing_ = false;
    // A renewed session has not yet opened a stream: another refusal ends the listeners.
    bool renewedUnproven_ = false;
    platform::SteadyClock::duration renewalDelay_{};
    std::shared_ptr<platform::Timer> renewalTimer_;
    std::vector<std::shared_ptr<HttpDocumentListener>> listeners_; // stopped ones pruned
};
