#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/http/EventStreamParser.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/reachability/ReachabilityMonitor.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SerialQueue;

// A download: where the file goes and how progress is reported.
struct HttpDownload {
    HttpRequest request;

    // The final path of the file, given the file name the response suggests (from its
    // Content-Disposition field, else the last segment of the URL's path; never a path, "." or
    // ".."). Called once, on the client's worker thread, when the response's first bytes arrive;
    // it must not block. Missing folders are created and a file already there is replaced.
    std::function<std::filesystem::path(const std::string& suggestedFileName)> destination;

    // The fraction received so far (0 to 1), in order, on the caller's executor, before the
    // completion. Reported when the size is known, and 1 once more at the end if not yet seen.
    std::function<void(double fraction)> progress;
};

// A request whose response body is handed over piece by piece as it arrives (an event stream).
// `request.deadline` and `request.maxResponseSize` do not apply (the reader of the pieces keeps
// its own caps), and `request.idleTimeout` limits only the connection set-up: once connected the
// stream has no idle time-out and stays open until the server ends it, the connection breaks (TCP
// keep-alive probes notice a peer that has gone) or it is cancelled. A stream has a connection of
// its own, over HTTP/1.1, closed when it ends, so a pause holds the server back whatever the
// client's other requests negotiate.
struct HttpStream {
    HttpRequest request{};

    // The status and header fields of the final response, once its header is complete, before
    // any body piece.
    std::function<void(const HttpResponse& head)> response{};

    // Each piece of the body, in order, as it arrives.
    std::function<void(std::string piece)> data{};

    // In place of `data`: a 2xx body read as an event stream on the client's thread. Only what
    // changes something is handed over - complete events, a new "retry", an event over
    // `maxEventSize` - so comments such as a server's keep-alives wake no other thread. An event
    // over the size ends the stream (after the update that says so) with
    // HttpError::DataLengthExceedsMaximum.
    std::function<void(EventStreamUpdate update)> events{};
    std::size_t maxEventSize = EventStreamParser::defaultMaxEventSize;
    // With `events`: the most bytes of events read but not yet handled - the event being read and
    // those of the updates handed over that still live (EventStreamUpdate::hold, by the memory
    // the events take or what the reader recounts them as) - past which reading pauses (the
    // server meets the connection's flow control) until enough of them are handled. An event is
    // always read whole while nothing else waits. 0: no bound.
    std::size_t maxUnhandled = 0;
};

// The HTTP client of every program: libcurl's multi interface on one worker thread that the
// client owns. Requests run concurrently; each completion is called exactly once, posted to the
// executor the caller names (the client's own serial callback queue when none is named) - also
// when the request fails at once, is cancelled, or the client is destroyed first (then with
// HttpError::Cancelled). Memory that runs out on the client's thread, in its loop or in a
// callback, ends only the request it was for, with HttpError::Unknown (an underlying error of
// ENOMEM); its completion follows once there is memory to post it. TLS peer and host verification
// are always on. Safe to use from any thread.
class HttpClient {
public:
    using RequestId = std::uint64_t;
    using Completion = std::function<void(HttpResult)>;
    using DownloadCompletion = std::function<void(HttpDownloadResult)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client.
    static HttpClient& shared();

    // Holds the set-up of the clients made meanwhile (loading libcurl with the many libraries it
    // needs) until releaseSetUp, or until `limit` has passed: a program shows its first window
    // without the dynamic loader, which such a load holds, keeping its own thread waiting.
    // Requests made meanwhile go once it ends; a client that goes first cancels them. Safe from
    // any thread.
    static void holdSetUp(std::chrono::milliseconds limit);
    static void releaseSetUp();

    // Sends the request; the whole response body is kept in memory.
    RequestId send(HttpRequest request, std::shared_ptr<Executor> executor, Completion completion);

    // Streams the response body to a temporary file in the destination's folder (see
    // DownloadTemporary), renamed into place only once the transfer is complete. A failed or
    // cancelled download leaves no file; one of a killed program is left for
    // DownloadTemporary::removeAbandoned.
    RequestId download(HttpDownload download, std::shared_ptr<Executor> executor,
                       DownloadCompletion completion);

    // Opens a stream. The handlers and then the completion (whose response carries the status
    // and fields but no body) run on the executor, in order. Cancelling ends it like any request.
    RequestId stream(HttpStream stream, std::shared_ptr<Executor> executor, Completion completion);

    // Cancels a request that has not completed yet: its completion runs with
    // HttpError::Cancelled and a download's partial file is removed. Does nothing otherwise.
    void cancel(RequestId id);

    // The monitor that tells "not connected to the Internet" (HttpError::NotConnected) apart
    // from a host that cannot be found or reached: a connection failure counts as offline only
    // while it reports NotReachable. None by default.
    void setReachability(std::shared_ptr<const ReachabilityMonitor> monitor);

    // A PEM file of further CA certificates that every request made from now on trusts besides
    // the system's (a test CA), as HttpRequest::extraCaFile does for one request; unlike that,
    // the client's connections are shared between its requests as usual. Nothing: none.
    void setExtraCaFile(std::optional<std::filesystem::path> file);

    // The serial queue on which completions run when the caller names no executor.
    Executor& callbackQueue();

    // True for an absolute http or https URL as `send` accepts it (WebAddress: never more than
    // libcurl takes, never a host that becomes another), checked without loading libcurl.
    static bool isSupportedUrl(const std::string& url);

private:
    class Worker;
    std::shared_ptr<SerialQueue> callbackQueue_;
    std::unique_ptr<Worker> worker_;
};

} // namespace platform
