#pragma once

#include "app/core/ApiResponse.h"
#include "app/core/ApplicationError.h"
#include "app/core/Endpoint.h"
#include "app/core/RequestParameters.h"
#include "app/core/VPNStatusProviding.h"
#include "platform/dispatch/Executor.h"
#include "platform/http/HttpClient.h"
#include "platform/objectstore/Result.h"
#include "platform/reachability/ReachabilityMonitor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class NotificationCenter;
}

// How far a download has come.
struct DownloadProgress {
    double fractionCompleted = 0; // 0 to 1
};

// What models and the VPN facade hold of the account-server client.
class NetworkingProtocol {
public:
    template <class T> using Result = platform::objectstore::Result<T>;
    // The progress, and the estimated seconds remaining (nothing while nothing has arrived).
    using DownloadProgressHandler =
        std::function<void(const DownloadProgress&, std::optional<double> secondsRemaining)>;
    using DownloadCompletion = std::function<void(Result<std::filesystem::path>)>;

    virtual ~NetworkingProtocol() = default;
    virtual std::string download(Endpoint endpoint, DownloadProgressHandler progress,
                                 DownloadCompletion completion) = 0;
    // Downloads a file published beside a package endpoint (its manifest, the manifest's
    // signature): the endpoint's path followed by `suffix` (".manifest"), kept as the package's
    // file name followed by the same suffix.
    virtual std::string downloadCompanion(Endpoint endpoint, std::string_view suffix,
                                          DownloadCompletion completion) = 0;
    virtual void cancelDownload(const std::string& identifier) = 0;
    // Whether the network is reachable; true when reachability is not watched.
    virtual bool isReachable() const = 0;
};

// The client of the account server and the package bucket. Every completion, progress report
// and reachability announcement runs on its executor (the main queue), and so must every call
// into it; requests do not wait for each other. Failed requests are reported to error reporting
// and reach their callers as "VelmoraError" application errors.
class Networking final : public NetworkingProtocol,
                         public std::enable_shared_from_this<Networking> {
public:
    // Posted on the notification centre when reachability changes; object: a ReachabilityPayload
    // {"reachable": bool}.
    static constexpr const char* reachabilityChangedNotification =
        "NetworkReachabilityChangedNotification";
    using ReachabilityPayload = std::map<std::string, bool>;

    struct Options {
        std::shared_ptr<platform::Executor> executor{}; // the main queue when null
        platform::HttpClient* http = nullptr;           // the shared client when null
        std::shared_ptr<platform::ReachabilityMonitor> reachability{}; // null: never watched
        platform::NotificationCenter* notificationCenter = nullptr;    // the default when null
        // Where packages are downloaded: Application Support + "/Downloads" when empty. It is
        // created private (0700).
        std::filesystem::path downloadFolder{};
        // Time allowed to connect, and the longest silence of a request (the window of a
        // download's low-speed rule).
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        // The whole request's time limit and the largest reply taken (account replies are
        // small).
        std::chrono::milliseconds deadline = std::chrono::seconds(120);
        std::size_t maxReplySize = std::size_t(1) << 20;
        // A package download has no time limit: it ends when fewer bytes than this a second
        // arrive, on average over a `timeout`, or when it grows past its largest size.
        std::size_t downloadLowSpeedLimit = 1024;
        std::size_t maxDownloadSize = std::size_t(1) << 30;
    };

    // The one client of the process, made on first use with the main queue, the shared HTTP
    // client and the system's reachability monitor.
    static Networking& shared();
    static std::shared_ptr<Networking> create(Options options);

    // The endpoint's URL: its host's base URL and its path, then "?" and one percent-encoded
    // query item per entry (a bare "?" when there are none).
    std::string makeURL(
        Endpoint endpoint,
        const std::optional<std::map<std::string, std::string>>& queryItems = std::nullopt) const;

    // Sends one account request: the parameters as a JSON body (none when absent), the token
    // headers of the endpoint's scope (a 401 from the gateway fetches a token and sends the
    // request once more), then decodes the reply envelope into T. The completion gets the body,
    // or an error:
    // - transport failure or a status outside 200-299: makeAppError of the root error, reported
    //   with the request's JSON body as extras (secrets redacted);
    // - an undecodable reply, or "response_code" 200 without a usable body (code -1): makeAppError
    //   of that error, reported with the URL (without its query) as extras;
    // - any other "response_code": that code and the server's message, not reported.
    // After the completion, the event "app_api_response_time" is sent.
    template <EmptyObjectRepresentable T>
    void request(const std::string& url, Endpoint endpoint, platform::HttpMethod method,
                 const std::optional<RequestParameters>& parameters,
                 std::function<void(Result<T>)> completion,
                 std::vector<platform::HttpHeaderField> headers = {}) {
        send(url, endpoint, method, parameters, std::move(headers),
             [this, url, endpoint, completion = std::move(completion)](const Reply& reply) {
                 completion(reply.error ? Result<T>(*reply.error)
                                        : decodeReply<T>(reply.body, endpoint, url));
             });
    }

    // Downloads a package endpoint to its own file name (the last component of its path) in the
    // download folder, replacing an earlier file only once the new one is complete. Progress is
    // reported as it arrives; the completion gets the file, or the client's error (cancelled:
    // HttpClient -999), a status outside 200-299 (no file is kept), or VelmoraError -1001 when no
    // file came. Returns the download's identifier (an upper-case UUID).
    std::string download(Endpoint endpoint, DownloadProgressHandler progress,
                         DownloadCompletion completion) override;
    std::string downloadCompanion(Endpoint endpoint, std::string_view suffix,
                                  DownloadCompletion completion) override;
    // The package endpoint's file in the download folder (where download puts it), and that of
    // a file published beside it.
    std::filesystem::path downloadedFile(Endpoint endpoint) const;
    std::filesystem::path downloadedCompanion(Endpoint endpoint, std::string_view suffix) const;
    // Removes, off the executor's thread, what downloads of a program that was killed left in
    // the download folder: their temporaries that no running download holds.
    void removeAbandonedDownloads();
    // Cancels a download in flight; its completion then runs with the cancellation error.
    void cancelDownload(const std::string& identifier) override;
    bool hasDownloadRequest(const std::string& identifier) const;
    // ((1 - f) / f) x elapsed, rounded up to whole seconds; nothing while f is 0.
    static std::optional<double> remainingSeconds(double fraction,
                                                  platform::SteadyClock::duration elapsed);

    // Starts watching reachability (when there is a monitor). Announcements: a change between
    // reachable and not reachable (unknown counts as not reachable) posts
    // reachabilityChangedNotification; a report that repeats the last announced state posts
    // nothing (the state counts as reachable at start, so a first reachable report is silent).
    // Each announcement of reachable also refreshes the public IP address, unless the VPN tunnel
    // is connected.
    void startListening();
    void handleReachabilityChange(platform::ReachabilityStatus status);
    bool isReachable() const override;
    const std::shared_ptr<platform::ReachabilityMonitor>& reachablityManager() const {
        return reachability_;
    }
    void setVPNStatusProvider(std::shared_ptr<const VPNStatusProviding> provider);
    void setPublicIpRefresh(std::function<void()> refresh);

    // The application error of a failed request (makeAppError of the root error), reported with
    // the request's JSON object body as extras.
    platform::Error reportFailure(const platform::HttpRequest& request,
                                  const platform::Error& error) const;
    // The application error of an undecodable reply, reported with the extras {"url": url}.
    platform::Error reportDecodingFailure(const platform::Error& error,
                                          const std::string& url) const;
    // The error itself when it is the HTTP client's transport error or has no underlying
    // error; otherwise the root of its underlying error.
    static const platform::Error& rootError(const platform::Error& error);

    const std::shared_ptr<platform::Executor>& executor() const { return executor_; }

private:
    struct CreateKey {};

public:
    Networking(Options options, CreateKey); // through create()

private:
    struct Reply {
        std::string body;
        std::optional<platform::Error> error; // already an application error, reported
    };
    using ReplyHandler = std::function<void(const Reply&)>;
    struct PendingRequest;

    std::string startDownload(std::string url, std::filesystem::path file,
                              DownloadProgressHandler progress, DownloadCompletion completion);
    void send(const std::string& url, Endpoint endpoint, platform::HttpMethod method,
              const std::optional<RequestParameters>& parameters,
              std::vector<platform::HttpHeaderField> headers, ReplyHandler handler);
    void attempt(std::shared_ptr<PendingRequest> pending);
    void finish(const PendingRequest& pending, const platform::HttpResult& result,
                std::optional<platform::Error> failure);

    template <class T>
    Result<T> decodeReply(const std::string& body, Endpoint endpoint,
                          const std::string& url) const {
        std::optional<platform::Error> failure;
        try {
            const auto document = platform::json::parse(body);
            if (endpoint.host() == Host::S3)
                return document.get<T>();
            auto response = ApiResponse<T>::decode(document);
            if (response.header.responseCode != 200)
                return platform::Error(VelmoraError::domain, response.header.responseCode,
                                       response.header.message);
            if (response.body)
                return std::move(*response.body);
            failure = platform::Error(VelmoraError::domain, VelmoraError::emptyBody,
                                      VelmoraError::emptyBodyMessage);
        } catch (const std::exception& e) {
            failure = DecodingError::make(e);
        }
        return reportDecodingFailure(*failure, url);
    }

    std::shared_ptr<platform::Executor> executor_;
    platform::HttpClient* http_;
    std::shared_ptr<platform::ReachabilityMonitor> reachability_;
    platform::NotificationCenter* notificationCenter_;
    std::filesystem::path downloadFolder_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_;
    std::size_t maxReplySize_;
    std::size_t downloadLowSpeedLimit_;
    std::size_t maxDownloadSize_;

    // Touched on the executor only.
    std::map<std::string, platform::HttpClient::RequestId> downloadRequests_;
    bool lastAnnouncedReachable_ = true;
    std::shared_ptr<const VPNStatusProviding> vpnStatus_;
    std::function<void()> publicIpRefresh_;
};
