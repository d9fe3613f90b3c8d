#include "app/cloud/HttpDocumentStore.h"

#include "app/cloud/DocumentCache.h"
#include "app/cloud/DocumentStoreError.h"
#include "app/cloud/HttpDocumentListener.h"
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
    std::string text;
    for (const auto& segment : path.segments())
        text += "/" + platform::percentEncode(segment);
    return text;
}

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
    auto token = json->find("session_token");
    if (token == json->end() || !token->is_string() || token->get<std::string>().empty())
        return std::nullopt;
    return token->get<std::string>();
}

} // namespace

std::shared_ptr<HttpDocumentStore> HttpDocumentStore::create(Options options) {
    return std::make_shared<HttpDocumentStore>(std::move(options), CreateKey{});
}

std::shared_ptr<HttpDocumentStore> HttpDocumentStore::shared() {
    static const std::shared_ptr<HttpDocumentStore> store = create({});
    return store;
}

HttpDocumentStore::HttpDocumentStore(Options options, CreateKey) : options_(std::move(options)) {
    if (!options_.executor)
        options_.executor = MainQueue::executor();
    if (!options_.http)
        options_.http = &platform::HttpClient::shared();
    if (options_.cacheFile.empty())
        options_.cacheFile =
            platform::Bundle::main()->applicationSupportURL() / "CloudDocuments.sqlite";
    if (!options_.keychain)
        options_.keychain = platform::KeychainWrapper::defaultStore();
}

HttpDocumentStore::~HttpDocumentStore() {
    for (const auto& listener : listeners_)
        listener->stop();
}

void HttpDocumentStore::configure() {
    if (configured_)
        return;
    configured_ = true;
    configuration_ = options_.configuration ? options_.configuration
                                            : CloudConfiguration::fromBundle();
    if (configuration_)
        session_ = platform::KeychainWrapper(keychainPrefix, options_.keychain).string(keychainKey());
}

void HttpDocumentStore::setPersistenceEnabled(bool enabled) {
    persistence_ = enabled;
}

std::string HttpDocumentStore::keychainKey() const {
    return configuration_->projectID + ".session";
}

std::shared_ptr<DocumentCache> HttpDocumentStore::cache() {
    if (!persistence_)
        return nullptr;
    if (!cache_)
        cache_ = std::make_shared<DocumentCache>(options_.cacheFile);
    return cache_;
}

platform::HttpRequest HttpDocumentStore::request(platform::HttpMethod method,
                                                 const std::string& url) const {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.idleTimeout = options_.timeout;
    request.extraCaFile = options_.extraCaFile;
    if (session_)
        request.headers.push_back({"Authorization", "Bearer " + *session_});
    return request;
}

void HttpDocumentStore::signInWithCustomToken(const std::string& token,
                                              SignInCompletion completion) {
    configure();
    if (!configuration_) {
        options_.executor->post([completion = std::move(completion)] {
            completion(DocumentStoreError::make(DocumentStoreError::notFound,
                                                "The cloud service is not configured."));
        });
        return;
    }
    auto signIn = request(platform::HttpMethod::Post, configuration_->projectURL() + "/auth/signin");
    signIn.headers = {{"Content-Type", platform::jsonContentType}};
    signIn.body = platform::jsonBody({{"custom_token", token}}).value_or("{}");
    options_.http->send(
        std::move(signIn), options_.executor,
        [self = shared_from_this(), completion = std::move(completion)](platform::HttpResult result) {
            const auto session = !result.error && result.response.status == 200
                                     ? sessionToken(result.response.body)
                                     : std::nullopt;
            if (!session) {
                auto error = !result.error && result.response.status == 200
                                 ? DocumentStoreError::make(DocumentStoreError::unavailable,
                                                            "The cloud service answered an "
                                                            "unreadable sign-in.")
                                 : signInFailure(result);
                completion(error);
                return;
            }
            self->session_ = session;
            if (!platform::KeychainWrapper(keychainPrefix, self->options_.keychain)
                     .set(*session, self->keychainKey()))
                platform::printLine("HttpDocumentStore: the sign-in could not be kept for the "
                                    "next run");
            self->restartListeners();
            completion(std::nullopt);
        });
}

std::optional<platform::Error> HttpDocumentStore::signOut() {
    configure();
    if (!configuration_)
        return std::nullopt;
    if (session_) {
        // The server forgets the session too; nobody waits for its answer.
        options_.http->send(
            request(platform::HttpMethod::Post, configuration_->projectURL() + "/auth/signout"),
            options_.executor, [](platform::HttpResult) {});
    }
    session_.reset();
    restartListeners();
    if (!platform::KeychainWrapper(keychainPrefix, options_.keychain).removeObject(keychainKey()))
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

std::size_t HttpDocumentStore::listenerCount() const {
    return std::count_if(listeners_.begin(), listeners_.end(),
                         [](const auto& listener) { return !listener->isStopped(); });
}

ListenerRegistration HttpDocumentStore::listen(const DocumentPath& path, bool documentTarget,
                                               bool includeMetadataChanges,
                                               SnapshotHandler onSnapshot, ErrorHandler onError) {
    configure();
    std::optional<platform::Error> refusal;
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
        return ListenerRegistration([] {});
    }
    std::weak_ptr<HttpDocumentStore> weakStore = shared_from_this();
    HttpDocumentListener::Context context;
    context.executor = options_.executor;
    context.http = options_.http;
    context.cache = cache();
    context.backoff = options_.backoff;
    context.makeRequest = [weakStore, url = configuration_->projectURL() + "/listen" + urlPath(path),
                           timeout = options_.timeout] {
        platform::HttpRequest listen;
        if (auto store = weakStore.lock())
            listen = store->request(platform::HttpMethod::Get, url);
        listen.url = url;
        listen.idleTimeout = timeout;
        listen.headers.push_back({"Accept", "text/event-stream"});
        return listen;
    };
    auto listener = std::make_shared<HttpDocumentListener>(
        path, includeMetadataChanges, std::move(context), std::move(onSnapshot), std::move(onError));
    std::erase_if(listeners_, [](const auto& held) { return held->isStopped(); });
    listeners_.push_back(listener);
    // Nothing is delivered inside this call: the cache replay and the stream start later.
    options_.executor->post([listener] { listener->start(); });
    return ListenerRegistration([weak = std::weak_ptr<HttpDocumentListener>(listener)] {
        if (auto held = weak.lock())
            held->stop();
    });
}

ListenerRegistration HttpDocumentStore::addDocumentListener(const DocumentPath& path,
                                                            bool includeMetadataChanges,
                                                            DocumentListener listener) {
    auto shared = std::make_shared<DocumentListener>(std::move(listener));
    return listen(
        path, true, includeMetadataChanges,
        [shared, path](QuerySnapshot snapshot) {
            std::optional<DocumentSnapshot> document;
            if (snapshot.documents.empty())
                document.emplace(DocumentSnapshot{path, std::nullopt, std::nullopt,
                                                  snapshot.metadata});
            else
                document.emplace(std::move(snapshot.documents.front()));
            (*shared)(document, std::nullopt);
        },
        [shared](const platform::Error& error) { (*shared)(std::nullopt, error); });
}

ListenerRegistration HttpDocumentStore::addCollectionListener(const DocumentPath& path,
                                                              bool includeMetadataChanges,
                                                              QueryListener listener) {
    auto shared = std::make_shared<QueryListener>(std::move(listener));
    return listen(
        path, false, includeMetadataChanges,
        [shared](QuerySnapshot snapshot) {
            (*shared)(std::optional<QuerySnapshot>(std::move(snapshot)), std::nullopt);
        },
        [shared](const platform::Error& error) { (*shared)(std::nullopt, error); });
}
