/*
 * Sends API requests and downloads through the HTTP client and delivers their outcomes on one
 * executor. A request passes from send to attempt, may go through attempt once more after a 401,
 * and ends in finish, which turns failures into application errors, calls the handler and records
 * the response time. Downloads run through startDownload, which keeps the client's request id
 * under an identifier of its own until completion. Reachability reports arrive on the same
 * executor and are announced when they change. Requests and downloads under way hold a shared
 * pointer to this object, so it has to be owned by one.
 */
#include "app/core/Networking.h"

#include "app/core/AccessTokenInterceptor.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "app/core/URLComponents.h"
#include "platform/bundle/Bundle.h"
#include "platform/crypto/Crypto.h"
#include "platform/http/DownloadTemporary.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpError.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/Paths.h"
#include "platform/reachability/NetlinkReachabilityMonitor.h"

#include <cmath>

namespace fs = std::filesystem;

// What one request carries across its one or two sends. `self` keeps the Networking object alive
// until the handler has run, and `request` stays as send built it, so a retry is adapted afresh.
struct Networking::PendingRequest {
    std::shared_ptr<Networking> self;
    platform::HttpRequest request;
    Endpoint endpoint;
    AccessTokenInterceptor interceptor;
    ReplyHandler handler;
    bool retried = false;
};

Networking& Networking::shared() {
    // Held by shared_ptr even though callers get a reference, because send and startDownload call
    // shared_from_this.
    static const std::shared_ptr<Networking> instance = [] {
        Options options;
        options.reachability = platform::NetlinkReachabilityMonitor::create();
        return create(std::move(options));
    }();
    return *instance;
}

std::shared_ptr<Networking> Networking::create(Options options) {
    // make_shared also sets up the weak reference behind shared_from_this; on an object without a
    // shared owner that call throws.
    return std::make_shared<Networking>(std::move(options), CreateKey{});
}

// Null or empty options fall back to the application's shared objects and folder. The executor is
// fetched once, here, so a later MainQueue::install does not change it for this object.
Networking::Networking(Options options, CreateKey)
    : executor_(options.executor ? std::move(options.executor) : MainQueue::executor()),
      http_(options.http ? options.http : &platform::HttpClient::shared()),
      reachability_(std::move(options.reachability)),
      notificationCenter_(options.notificationCenter
                              ? options.notificationCenter
                              : &platform::NotificationCenter::defaultCenter()),
      downloadFolder_(options.downloadFolder.empty()
                          ? platform::Bundle::main()->applicationSupportURL() / "Downloads"
                          : std::move(options.downloadFolder)),
      timeout_(options.timeout), deadline_(options.deadline), maxReplySize_(options.maxReplySize),
      downloadLowSpeedLimit_(options.downloadLowSpeedLimit),
      maxDownloadSize_(options.maxDownloadSize) {
    // Connection failures read as "offline" only while this monitor knows of no network.
    if (reachability_)
        http_->setReachability(reachability_);
}

std::string
Networking::makeURL(Endpoint endpoint,
                    const std::optional<std::map<std::string, std::string>>& queryItems) const {
    const std::string address = rawValue(endpoint.host()) + std::string(endpoint.path());
    auto components = URLComponents::parse(address);
    if (!components)
        return address; // a broken host setting; the HTTP client rejects it
    std::vector<URLComponents::QueryItem> items;
    // The map hands the items over sorted by name, so equal items give the same order in the
    // address.
    if (queryItems)
        for (const auto& [name, value] : *queryItems)
            items.push_back({name, value});
    components->setQueryItems(items);
    return components->string();
}

// Requests

void Networking::send(const std::string& url, Endpoint endpoint, platform::HttpMethod method,
                      const std::optional<RequestParameters>& parameters,
                      std::vector<platform::HttpHeaderField> headers, ReplyHandler handler) {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.idleTimeout = timeout_;
    request.deadline = deadline_;
    request.maxResponseSize = maxReplySize_;
    // Body and content type are set together; a request without parameters has neither from here.
    if (parameters) {
        request.body = platform::json::dump(*parameters);
        request.headers.push_back({"Content-Type", platform::jsonContentType});
    }
    attempt(std::make_shared<PendingRequest>(PendingRequest{
        shared_from_this(), std::move(request), endpoint,
        AccessTokenInterceptor(endpoint.scope(), AppPreferences(), http_), std::move(handler)}));
}

void Networking::attempt(std::shared_ptr<PendingRequest> pending) {
    // Works on a copy, leaving the pending request unchanged. The callback keeps the adapted copy
    // because the interceptor is given the request as it was actually sent.
    platform::HttpRequest adapted = pending->interceptor.adapt(pending->request);
    http_->send(adapted, executor_, [pending, adapted](platform::HttpResult result) {
        Networking& self = *pending->self;
        // Only a delivered 401 asks the interceptor, and only once. The flag is set before asking,
        // so if the second send also returns 401, that reply goes straight to finish.
        if (result.succeeded() && result.response.status == 401 && !pending->retried) {
            pending->retried = true;
            // A granted retry starts again in attempt with the same pending state. A refusal
            // finishes the request with the first reply and the decision's error.
            pending->interceptor.retry(
                adapted, result, self.executor_,
                [pending, result](AccessTokenInterceptor::RetryDecision decision) {
                    if (decision.retry)
                        pending->self->attempt(pending);
                    else
                        pending->self->finish(*pending, result, decision.error);
                });
            return;
        }
        self.finish(*pending, result, result.error);
    });
}

void Networking::finish(const PendingRequest& pending, const platform::HttpResult& result,
                        std::optional<platform::Error> failure) {
    const long status = result.response.status;
    // The status is judged only when there is no failure yet, so a more specific error is not
    // replaced. 204 passes, while 304 becomes an HttpStatusError.
    if (!failure && (status < 200 || status > 299))
        failure = HttpStatusError::make(status);
    Reply reply;
    // The reply gets either an error or a body, so a failed request's response text does not reach
    // the handler.
    if (failure)
        reply.error = reportFailure(pending.request, *failure);
    else
        reply.body = result.response.body;
    pending.handler(reply);

    const double milliseconds =
        std::chrono::duration<double, std::milli>(result.response.metrics.duration()).count();
    // Failed requests are measured too. Host and path come from the endpoint, so query items are
    // not part of the event, and a negative duration is recorded as 0.
    EventTracker().track(EventTracker::Event::apiResponseTime,
                         EventTracker::Properties{{"host", rawValue(pending.endpoint.host())},
                                                  {"path", std::string(pending.endpoint.path())},
                                                  {"response_time", std::max(0.0, milliseconds)}});
}

// Failures

platform::Error Networking::reportFailure(const platform::HttpRequest& request,
                                          const platform::Error& error) const {
    std::optional<platform::json::Json> extras;
    // Only a body that parses to a JSON object goes along with the report; an array, unreadable
    // text or no body leaves the extras unset.
    if (request.body)
        if (auto body = platform::json::tryParse(*request.body); body && body->is_object())
            extras = std::move(*body);
    platform::Error appError = makeAppError(rootError(error));
    ErrorSender().capture(appError, extras);
    return appError;
}

platform::Error Networking::reportDecodingFailure(const platform::Error& error,
                                                  const std::string& url) const {
    // Unlike reportFailure, this keeps the error's outer layer and sends the address instead of
    // the request body.
    platform::Error appError = makeAppError(error);
    ErrorSender().capture(appError, platform::json::Json{{"url", url}});
    return appError;
}

const platform::Error& Networking::rootError(const platform::Error& error) {
    // Stops at the first HTTP error or at the innermost error. If an error wraps an HTTP error
    // that wraps a socket error, the HTTP error is returned. The result refers into the argument's
    // own chain, so it must not outlive it.
    if (error.domain == platform::HttpError::domain || !error.underlying)
        return error;
    return rootError(*error.underlying);
}

// Downloads

std::string Networking::download(Endpoint endpoint, DownloadProgressHandler progress,
                                 DownloadCompletion completion) {
    return startDownload(makeURL(endpoint), downloadedFile(endpoint), std::move(progress),
                         std::move(completion));
}

std::string Networking::downloadCompanion(Endpoint endpoint, std::string_view suffix,
                                          DownloadCompletion completion) {
    // The suffix follows the path directly: "/files/app.zip" with ".sig" requests
    // "/files/app.zip.sig" and is stored as "app.zip.sig".
    std::string url =
        rawValue(endpoint.host()) + std::string(endpoint.path()) + std::string(suffix);
    return startDownload(std::move(url), downloadedCompanion(endpoint, suffix), {},
                         std::move(completion));
}

fs::path Networking::downloadedFile(Endpoint endpoint) const {
    const std::string_view path = endpoint.path();
    // "/a/b.zip" has its last slash at 2, so the name starts at 3. Without a slash, npos + 1 wraps
    // round to 0 and the whole path is the name.
    return downloadFolder_ / std::string(path.substr(path.rfind('/') + 1));
}

fs::path Networking::downloadedCompanion(Endpoint endpoint, std::string_view suffix) const {
    fs::path file = downloadedFile(endpoint);
    // Appends to the file name itself; operator/= would add a folder level.
    file += std::string(suffix);
    return file;
}

std::string Networking::startDownload(std::string url, fs::path file,
                                      DownloadProgressHandler progress,
                                      DownloadCompletion completion) {
    // The client's own id is known only once download has returned, but the completion built
    // before that already needs a key.
    const std::string identifier = platform::crypto::randomUuid();
    platform::Paths::ensurePrivateDirectory(downloadFolder_);

    platform::HttpDownload download;
    download.request.url = std::move(url);
    download.request.idleTimeout = timeout_;
    download.request.lowSpeedLimit = downloadLowSpeedLimit_;
    // No limit on the total time, as a large file may take long on a slow line; the idle timeout
    // and the low speed limit are set instead.
    download.request.deadline = std::nullopt;
    download.request.maxResponseSize = maxDownloadSize_;
    download.destination = [file](const std::string&) { return file; };
    // Start and elapsed time come from the executor's clock, so the two can be subtracted.
    const auto started = executor_->now();
    download.progress = [executor = executor_, started, progress](double fraction) {
        if (progress)
            progress(DownloadProgress{fraction},
                     remainingSeconds(fraction, executor->now() - started));
    };
    const auto id = http_->download(
        std::move(download), executor_,
        [self = shared_from_this(), identifier,
         completion = std::move(completion)](platform::HttpDownloadResult result) {
            // Removed before the completion runs, so hasDownloadRequest already answers false when
            // the completion asks.
            self->downloadRequests_.erase(identifier);
            const long status = result.response.status;
            if (result.error) {
                completion(*result.error);
            } else if (status < 200 || status > 299) {
                // Whatever was stored for a failed status is deleted, so that it cannot be
                // mistaken for the wanted file. The status error is reported even if the deletion
                // fails.
                std::error_code ignored;
                if (result.file)
                    fs::remove(*result.file, ignored);
                completion(HttpStatusError::make(status));
            } else if (result.file) {
                completion(*result.file);
            } else {
                // A good status with neither file nor error still has to answer the caller, so
                // that each outcome calls the completion once.
                completion(platform::Error(VelmoraError::domain, VelmoraError::unknown,
                                           VelmoraError::unknownMessage));
            }
        });
    downloadRequests_[identifier] = id;
    return identifier;
}

void Networking::removeAbandonedDownloads() {
    // Runs on the client's callback queue rather than in the caller. The folder is copied into the
    // task, which therefore does not depend on this object's lifetime.
    http_->callbackQueue().post([folder = downloadFolder_] {
        if (const auto removed = platform::DownloadTemporary::removeAbandoned(folder))
            platform::printLine("Removed " + std::to_string(removed) +
                                " unfinished download(s) from " + folder.string());
    });
}

void Networking::cancelDownload(const std::string& identifier) {
    // An unknown or finished identifier is ignored. The entry is left in place here; the
    // completion removes it.
    if (auto it = downloadRequests_.find(identifier); it != downloadRequests_.end())
        http_->cancel(it->second);
}

bool Networking::hasDownloadRequest(const std::string& identifier) const {
    return downloadRequests_.count(identifier) > 0;
}

std::optional<double> Networking::remainingSeconds(double fraction,
                                                   platform::SteadyClock::duration elapsed) {
    // Written as a negation so that NaN is caught along with zero and negative values, before the
    // division below.
    if (!(fraction > 0))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Assumes the average speed so far continues: a quarter done after 10 seconds gives 0.75 /
    // 0.25 * 10 = 30 seconds. Parts of a second are rounded up.
    return std::ceil((1 - fraction) / fraction * seconds);
}

// Reachability

void Networking::startListening() {
    if (!reachability_)
        return;
    // The callback holds a weak reference because this object owns the monitor; a strong one could
    // keep both alive in a circle.
    reachability_->startListening(executor_,
                                  [weak = weak_from_this()](platform::ReachabilityStatus status) {
                                      if (auto self = weak.lock())
                                          self->handleReachabilityChange(status);
                                  });
}

void Networking::handleReachabilityChange(platform::ReachabilityStatus status) {
    // Every status other than Reachable counts as unreachable, so a change between two such states
    // is not announced.
    const bool reachable = status == platform::ReachabilityStatus::Reachable;
    if (reachable == lastAnnouncedReachable_)
        return;
    // Stored before posting, so a report of the same state made from within an observer stops at
    // the test above.
    lastAnnouncedReachable_ = reachable;
    notificationCenter_->post(reachabilityChangedNotification,
                              ReachabilityPayload{{"reachable", reachable}});
    // Without a status provider the tunnel counts as down, and the address refresh is then
    // allowed.
    const bool tunnelUp =
        vpnStatus_ && vpnStatus_->getCurrentVPNStatus() == VPNStatusProviding::connected;
    if (reachable && !tunnelUp && publicIpRefresh_)
        publicIpRefresh_();
}

bool Networking::isReachable() const {
    // Without a monitor the network counts as reachable.
    return !reachability_ || reachability_->status() == platform::ReachabilityStatus::Reachable;
}

void Networking::setVPNStatusProvider(std::shared_ptr<const VPNStatusProviding> provider) {
    vpnStatus_ = std::move(provider);
}

// An empty function turns the refresh off, as handleReachabilityChange tests it before calling.
void Networking::setPublicIpRefresh(std::function<void()> refresh) {
    publicIpRefresh_ = std::move(refresh);
}
