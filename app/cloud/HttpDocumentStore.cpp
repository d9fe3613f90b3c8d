/*
 * Keeps one signed-in session with the cloud service and hands it to the stream listeners that the
 * store creates and owns. Signing in, renewing and signing out change the session first and then
 * restart the listeners, whose requests are built afresh from the current session. A listener
 * refused for its session calls back into the store, which trades the kept custom token for a new
 * session and retries while the service is unavailable. The state has no lock, so calls and
 * callbacks have to run on the one executor.
 */
#include "app/cloud/HttpDocumentStore.h"

#include "app/cloud/DocumentStoreError.h"
#include "app/cloud/HttpDocumentListener.h"
#include "app/cloud/QueuedDocumentCache.h"
#include "app/core/MainQueue.h"
#include "platform/bundle/Bundle.h"
#include "platform/http/HttpBody.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/log/Log.h"

#include <algorithm>

namespace {

constexpr const char* keychainPrefix = "CloudDocumentStore";

// The URL form of a path: each segment percent-encoded.
std::string urlPath(const DocumentPath& path) {
    // Each segment brings its own leading slash, so the result joins directly onto "/listen": the
    // segments "rooms" and "a b" give "/rooms/a%20b".
    std::string text;
    for (const auto& segment : path.segments())
        text += "/" + platform::percentEncode(segment);
    return text;
}

// The code chosen here decides what a renewal does next: sessionRenewed tries again after
// unavailable and ends the wait of the listeners after the other codes. A 503 is therefore
// retried, a 401 or 403 is not.
platform::Error signInFailure(const platform::HttpResult& result) {
    if (result.error)
        return DocumentStoreError::make(DocumentStoreError::unavailable,
                                        "The cloud service could not be reached.",
                                        std::make_shared<platform::Error>(*result.error));
    const long status = result.response.status;
    if (status == 401)
        return DocumentStoreError::make(DocumentStoreError::unauthenticated,
                                        "The cloud service refused the token.");
    if (status == 403)
        return DocumentStoreError::make(DocumentStoreError::permissionDenied,
                                        "The cloud service refused the sign-in.");
    return DocumentStoreError::make(DocumentStoreError::unavailable,
                                    "The cloud service answered with status " +
                                        std::to_string(status) + ".");
}

std::optional<std::string> sessionToken(const std::string& body) {
    const auto json = platform::json::tryParse(body);
    if (!json || !json->is_object())
        return std::nullopt;
    // A missing key, a value that is not a string and an empty string all count as no token, so an
    // empty session is never stored or sent as a bearer credential.
    auto token = json->find("session_token");
    if (token == json->end() || !token->is_string() || token->get<std::string>().empty())
        return std::nullopt;
    return token->get<std::string>();
}

} // namespace

// The store has to be owned by a shared_ptr: signing in and listening call shared_from_this, which
// throws on an object that is not.
std::shared_ptr<HttpDocumentStore> HttpDocumentStore::create(Options options) {
    return std::make_shared<HttpDocumentStore>(std::move(options), CreateKey{});
}

std::shared_ptr<HttpDocumentStore> HttpDocumentStore::shared() {
    static const std::shared_ptr<HttpDocumentStore> store = create({});
    return store;
}

HttpDocumentStore::HttpDocumentStore(Options options, CreateKey) : options_(std::move(options)) {
    // Defaults are filled in once here, so the other methods use the executor, queues, client and
    // keychain without checking for null.
    if (!options_.executor)
        options_.executor = MainQueue::executor();
    if (!options_.decoder)
        options_.decoder = std::make_shared<platform::SerialQueue>("cloud-events");
    // A queue made here is remembered in ownCacheQueue_ as well; the destructor waits only for
    // that one and leaves a queue given by the caller alone.
    if (!options_.cacheQueue)
        options_.cacheQueue = ownCacheQueue_ =
            std::make_shared<platform::SerialQueue>("cloud-cache");
    if (!options_.http)
        options_.http = &platform::HttpClient::shared();
    if (options_.cacheFile.empty())
        options_.cacheFile =
            platform::Bundle::main()->applicationSupportURL() / "CloudDocuments.sqlite";
    if (!options_.keychain)
        options_.keychain = platform::KeychainWrapper::defaultStore();
}

HttpDocumentStore::~HttpDocumentStore() {
    // Stopping comes before the wait below, because stop() is what asks the cache for the last
    // writes.
    for (const auto& listener : listeners_)
        listener->stop();
    // The empty task runs behind the writes already queued, so returning from sync means that they
    // are done.
    if (ownCacheQueue_)
        ownCacheQueue_->sync([] {});
}

void HttpDocumentStore::configure() {
    if (configured_)
        return;
    // Set before the configuration is looked up, so a lookup that finds nothing is not repeated by
    // later calls.
    configured_ = true;
    configuration_ =
        options_.configuration ? options_.configuration : CloudConfiguration::fromBundle();
    if (configuration_) {
        const platform::KeychainWrapper keychain(keychainPrefix, options_.keychain);
        session_ = keychain.string(keychainKey());
        // The token is read only beside a session: a token left alone in the keychain does not
        // bring back a sign-in.
        if (session_)
            customToken_ = keychain.string(tokenKeychainKey());
    }
}

void HttpDocumentStore::setPersistenceEnabled(bool enabled) {
    persistence_ = enabled;
}

// Both key functions dereference configuration_, so they may be called only once a configuration
// was found. The project id in the key keeps the sign-ins of different projects apart.
std::string HttpDocumentStore::keychainKey() const {
    return configuration_->projectID + ".session";
}

std::string HttpDocumentStore::tokenKeychainKey() const {
    return configuration_->projectID + ".token";
}

std::shared_ptr<QueuedDocumentCache> HttpDocumentStore::cache() {
    // The flag is read when a listener is added: switching persistence off later does not take the
    // cache from listeners that already hold it.
    if (!persistence_)
        return nullptr;
    // Made on first need and then shared, so the listeners read and write through one cache object
    // and one queue.
    if (!cache_)
        cache_ = std::make_shared<QueuedDocumentCache>(options_.cacheFile, options_.cacheQueue,
                                                       options_.executor);
    return cache_;
}

platform::HttpRequest HttpDocumentStore::request(platform::HttpMethod method,
                                                 const std::string& url) const {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.idleTimeout = options_.timeout;
    request.extraCaFile = options_.extraCaFile;
    // The header is taken from session_ at the moment of the call, so a request built before a
    // sign-in or sign-out carries the earlier state.
    if (session_)
        request.headers.push_back({"Authorization", "Bearer " + *session_});
    return request;
}

void HttpDocumentStore::signInWithCustomToken(const std::string& token,
                                              SignInCompletion completion) {
    configure();
    if (!configuration_) {
        // Posted rather than called, so the completion does not run inside this call.
        options_.executor->post([completion = std::move(completion)] {
            completion(DocumentStoreError::make(DocumentStoreError::notFound,
                                                "The cloud service is not configured."));
        });
        return;
    }
    // The strong reference keeps the store alive until the answer is handled, so the caller hears
    // the outcome.
    requestSession(token,
                   [self = shared_from_this(), token, completion = std::move(completion)](
                       std::optional<std::string> session, std::optional<platform::Error> error) {
                       // A failed sign-in leaves the previous session, its token and the running
                       // listeners as they were.
                       if (!session) {
                           completion(error);
                           return;
                       }
                       // A renewal still under way is dropped first, so its timer cannot replace
                       // the session just obtained. The session must be kept before the listeners
                       // restart, since their new requests read it.
                       self->cancelRenewal();
                       self->renewedUnproven_ = false;
                       self->keepSession(*session, token);
                       self->restartListeners();
                       completion(std::nullopt);
                   });
}

void HttpDocumentStore::requestSession(
    const std::string& token,
    std::function<void(std::optional<std::string>, std::optional<platform::Error>)> completion) {
    auto signIn =
        request(platform::HttpMethod::Post, configuration_->projectURL() + "/auth/signin");
    // Assigning the whole list drops the Authorization header that request() adds for an existing
    // session: the sign-in goes out with the custom token alone.
    signIn.headers = {{"Content-Type", platform::jsonContentType}};
    signIn.body = platform::jsonBody({{"custom_token", token}}).value_or("{}");
    signIn.maxResponseSize = 64 << 10; // a session token
    options_.http->send(
        std::move(signIn), options_.executor,
        [completion = std::move(completion)](platform::HttpResult result) {
            // Only status 200 with a readable token succeeds. A 201 goes to signInFailure and
            // becomes unavailable, as does a 200 whose body cannot be read, though with a message
            // of its own.
            const auto session = !result.error && result.response.status == 200
                                     ? sessionToken(result.response.body)
                                     : std::nullopt;
            if (session) {
                completion(session, std::nullopt);
                return;
            }
            // The completion gets either a session or an error, never neither; sessionRenewed
            // relies on this when it reads the error's message.
            completion(std::nullopt, !result.error && result.response.status == 200
                                         ? DocumentStoreError::make(DocumentStoreError::unavailable,
                                                                    "The cloud service answered an "
                                                                    "unreadable sign-in.")
                                         : signInFailure(result));
        });
}

void HttpDocumentStore::keepSession(const std::string& session,
                                    const std::optional<std::string>& token) {
    session_ = session;
    // A renewal passes no token, which leaves the one that it signed in with in place for the next
    // renewal.
    if (token)
        customToken_ = token;
    const platform::KeychainWrapper keychain(keychainPrefix, options_.keychain);
    // A keychain failure is only logged: the session still works from memory for this run.
    if (!keychain.set(session, keychainKey()) ||
        (customToken_ && !keychain.set(*customToken_, tokenKeychainKey())))
        platform::printLine("HttpDocumentStore: the sign-in could not be kept for the next run");
}

bool HttpDocumentStore::renewSession() {
    // Several listeners can be refused at about the same time; the first starts the request and
    // the others learn that they should wait for it.
    if (renewing_)
        return true;
    // Without a token there is nothing to sign in with. The renewedUnproven_ check breaks a loop
    // in which each new session is refused and renewed again without a stream ever opening.
    if (!customToken_ || !configuration_ || renewedUnproven_)
        return false;
    renewing_ = true;
    platform::printLine("HttpDocumentStore: the session was refused; signing in again");
    // A weak reference, so a renewal that nobody outside waits for does not keep the store alive.
    requestSession(*customToken_, [weak = weak_from_this()](std::optional<std::string> session,
                                                            std::optional<platform::Error> error) {
        if (auto self = weak.lock())
            self->sessionRenewed(std::move(session), std::move(error));
    });
    return true;
}

void HttpDocumentStore::cancelRenewal() {
    renewing_ = false;
    // Back to zero, so the next renewal that fails starts again from the initial delay.
    renewalDelay_ = {};
    if (renewalTimer_)
        renewalTimer_->invalidate();
    renewalTimer_.reset();
}

void HttpDocumentStore::sessionRenewed(std::optional<std::string> session,
                                       std::optional<platform::Error> error) {
    if (!renewing_)
        return; // signed out or in meanwhile
    if (session) {
        renewing_ = false;
        // Set before the listeners restart, so a refusal of this very session finds it. It is
        // cleared when a stream opens or the user signs in.
        renewedUnproven_ = true;
        renewalDelay_ = {};
        keepSession(*session, std::nullopt);
        restartListeners();
        return;
    }
    if (error && error->code == DocumentStoreError::unavailable) {
        // The service cannot be reached (again): try once more after a growing delay.
        renewalDelay_ = std::clamp<platform::SteadyClock::duration>(
            renewalDelay_ * 2, options_.backoff.initial, options_.backoff.maximum);
        // renewing_ stays true during the wait, so listeners refused meanwhile keep waiting
        // instead of starting a second request.
        renewalTimer_ = options_.executor->postAfter(renewalDelay_, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || !self->renewing_)
                return;
            // Cleared just before the call, because renewSession returns at once while it is set
            // and would send nothing.
            self->renewing_ = false;
            self->renewSession();
        });
        return;
    }
    // Reached when the service answered and refused the token, with 401 or 403: waiting would not
    // help, so the waiting listeners are told.
    renewing_ = false;
    platform::printLine("HttpDocumentStore: signing in again failed: " + error->message);
    const auto refused = DocumentStoreError::make(DocumentStoreError::unauthenticated,
                                                  "The sign-in is missing or no longer valid.");
    for (const auto& listener : listeners_)
        listener->sessionRefused(refused);
}

std::optional<platform::Error> HttpDocumentStore::signOut() {
    configure();
    if (!configuration_)
        return std::nullopt;
    // Sent before session_ is reset, since request() takes from it the header that tells the
    // server which session to forget.
    if (session_) {
        // The server forgets the session too; nobody waits for its answer.
        options_.http->send(
            request(platform::HttpMethod::Post, configuration_->projectURL() + "/auth/signout"),
            options_.executor, [](platform::HttpResult) {});
    }
    // The token goes along with the session and before the restart: a listener then refused with
    // 401 finds no token to renew with, so the signed-out user is not signed in again.
    session_.reset();
    customToken_.reset();
    cancelRenewal();
    restartListeners();
    const platform::KeychainWrapper keychain(keychainPrefix, options_.keychain);
    // Removed in a statement of its own, so that a failure on one key does not skip the other. The
    // error returned concerns the keychain only; in memory the user is already signed out.
    const bool tokenRemoved = keychain.removeObject(tokenKeychainKey());
    if (!keychain.removeObject(keychainKey()) || !tokenRemoved)
        return DocumentStoreError::make(DocumentStoreError::unavailable,
                                        "The sign-in could not be removed from the keychain.");
    return std::nullopt;
}

bool HttpDocumentStore::isSignedIn() const {
    return session_.has_value();
}

void HttpDocumentStore::restartListeners() {
    for (const auto& listener : listeners_)
        listener->restart();
}

// Stopped listeners stay in the list until the next listen() prunes them, so the size of the list
// would count too many.
std::size_t HttpDocumentStore::listenerCount() const {
    return std::count_if(listeners_.begin(), listeners_.end(),
                         [](const auto& listener) { return !listener->isStopped(); });
}

ListenerRegistration HttpDocumentStore::listen(const DocumentPath& path, bool documentTarget,
                                               bool includeMetadataChanges,
                                               SnapshotHandler onSnapshot, ErrorHandler onError) {
    configure();
    std::optional<platform::Error> refusal;
    // The kind of path is checked first, so a wrong path is reported as invalidArgument even when
    // no configuration exists.
    if (path.isDocument() != documentTarget)
        refusal = DocumentStoreError::make(DocumentStoreError::invalidArgument,
                                           documentTarget
                                               ? "A document listener needs a document path."
                                               : "A collection listener needs a collection path.");
    else if (!configuration_)
        refusal = DocumentStoreError::make(DocumentStoreError::notFound,
                                           "The cloud service is not configured.");
    if (refusal) {
        options_.executor->post(
            [onError = std::move(onError), error = *refusal] { onError(error); });
        // No listener was created, so removing this registration does nothing.
        return ListenerRegistration([] {});
    }
    // The store owns its listeners and they own these callbacks; a strong reference here would
    // form a cycle and neither would be freed.
    std::weak_ptr<HttpDocumentStore> weakStore = shared_from_this();
    HttpDocumentListener::Context context;
    context.executor = options_.executor;
    context.decoder = options_.decoder;
    context.http = options_.http;
    context.cache = cache();
    context.backoff = options_.backoff;
    context.maxEventSize = maxEventSize;
    context.maxUnhandled = maxUnhandledEventBytes;
    context.maxEventMemory = maxEventMemory;
    context.maxDocuments = maxCollectionDocuments;
    context.maxBytes = maxCollectionBytes;
    // With the store gone the answer is false, so the listener does not wait for a session that
    // nobody will fetch.
    context.renewSession = [weakStore] {
        auto store = weakStore.lock();
        return store && store->renewSession();
    };
    context.sessionWorked = [weakStore] {
        if (auto store = weakStore.lock())
            store->renewedUnproven_ = false;
    };
    // Called for each connection, so a reconnection picks up the current session. The URL and
    // timeout are copied in because the store may be gone by then; the request then goes without
    // credentials.
    context.makeRequest = [weakStore,
                           url = configuration_->projectURL() + "/listen" + urlPath(path),
                           timeout = options_.timeout] {
        platform::HttpRequest listen;
        if (auto store = weakStore.lock())
            listen = store->request(platform::HttpMethod::Get, url);
        listen.url = url;
        listen.idleTimeout = timeout;
        listen.headers.push_back({"Accept", "text/event-stream"});
        return listen;
    };
    auto listener =
        std::make_shared<HttpDocumentListener>(path, includeMetadataChanges, std::move(context),
                                               std::move(onSnapshot), std::move(onError));
    // The only place where stopped listeners are released, so the list does not grow as listeners
    // come and go.
    std::erase_if(listeners_, [](const auto& held) { return held->isStopped(); });
    listeners_.push_back(listener);
    // Nothing is delivered inside this call: the cache replay and the stream start later.
    options_.executor->post([listener] { listener->start(); });
    // The registration holds the listener weakly: removing it twice, or after the store has gone,
    // finds either a listener to stop or nothing.
    return ListenerRegistration([weak = std::weak_ptr<HttpDocumentListener>(listener)] {
        if (auto held = weak.lock())
            held->stop();
    });
}

ListenerRegistration HttpDocumentStore::addDocumentListener(const DocumentPath& path,
                                                            bool includeMetadataChanges,
                                                            DocumentListener listener) {
    // The snapshot and error handlers share one callable, so state that it carries is the same for
    // both.
    auto shared = std::make_shared<DocumentListener>(std::move(listener));
    return listen(
        path, true, includeMetadataChanges,
        [shared, path](QuerySnapshot snapshot) {
            // An empty snapshot means that the document does not exist: the owner still gets a
            // snapshot, with the path and no contents, rather than nothing.
            std::optional<DocumentSnapshot> document;
            if (snapshot.documents.empty())
                document.emplace(
                    DocumentSnapshot{path, std::nullopt, std::nullopt, snapshot.metadata});
            else
                document.emplace(snapshot.documents.front());
            // The metadata of the whole snapshot replaces what the document carried, so both
            // branches report the state of this delivery.
            document->metadata = snapshot.metadata;
            (*shared)(document, std::nullopt);
        },
        [shared](const platform::Error& error) { (*shared)(std::nullopt, error); });
}

ListenerRegistration HttpDocumentStore::addCollectionListener(const DocumentPath& path,
                                                              bool includeMetadataChanges,
                                                              QueryListener listener) {
    // Shared for the same reason as in addDocumentListener; here the snapshot passes through
    // whole, an empty collection included.
    auto shared = std::make_shared<QueryListener>(std::move(listener));
    return listen(
        path, false, includeMetadataChanges,
        [shared](QuerySnapshot snapshot) {
            (*shared)(std::optional<QuerySnapshot>(std::move(snapshot)), std::nullopt);
        },
        [shared](const platform::Error& error) { (*shared)(std::nullopt, error); });
}
