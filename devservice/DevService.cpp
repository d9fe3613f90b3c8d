#include "devservice/DevService.h"

#include "devservice/GzipEncoding.h"
#include "devservice/PathPattern.h"
#include "devservice/TestCertificate.h"
#include "devservice/routes/RouteModules.h"
#include "platform/http/HttpBody.h"

#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace devservice {

namespace {

constexpr std::size_t maxRecordedRequests = 10000;
// A body, answer or streamed piece after which the workers' arenas are trimmed.
constexpr std::size_t largeBody = std::size_t(1) << 20;

// Headers the HTTP library adds to every request it parses; the client never sent them.
bool isLibraryHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// Whether a request's body comes in a content coding (a Content-Encoding but identity).
bool hasCodedBody(const httplib::Request& in) {
    const auto [first, last] = in.headers.equal_range("Content-Encoding");
    return std::any_of(first, last,
                       [](const auto& field) { return GzipEncoding::isCoding(field.second); });
}

// Answers `status` with `text`, then closes the connection: the request's body, or what is left
// of it, is never read (kept open, the connection would read it as the next request).
void refuseUnread(httplib::Response& out, int status, std::string text) {
    out.status = status;
    out.set_header("Connection", "close");
    auto body = std::make_shared<std::string>(std::move(text));
    out.set_content_provider(
        body->size(), "text/plain",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(body->data() + offset, length);
            return false; // the answer is out: end the connection
        });
}

// Refuses, unread, a request body in a content coding (nothing of ours compresses one, and the
// HTTP library would inflate it without limit), one that says it is larger than any route takes,
// and the body of a PRI request, which no route takes: the HTTP library would read that one
// whole, in chunks or up to the connection's end without limit (its payload limit holds declared
// lengths only), before answering 400. True when refused.
bool refusedBeforeTheBody(const httplib::Request& in, httplib::Response& out) {
    if (in.method == "PRI") {
        refuseUnread(out, 413, "no route takes a PRI request's body");
        return true;
    }
    if (hasCodedBody(in)) {
        refuseUnread(out, 415, "compressed request bodies are not accepted");
        return true;
    }
    const auto [first, last] = in.headers.equal_range("Content-Length");
    if (std::any_of(first, last, [](const auto& field) {
            return std::strtoull(field.second.c_str(), nullptr, 10) >
                   DevService::maxRequestBodySize;
        })) {
        refuseUnread(out, 413, "request body too large");
        return true;
    }
    return false;
}

bool methodMatches(const std::string& routeMethod, const std::string& requestMethod) {
    return routeMethod == requestMethod || (routeMethod == "GET" && requestMethod == "HEAD");
}

} // namespace

std::optional<std::string> Request::queryParam(std::string_view name) const {
    if (auto fields = platform::formDecode(query))
        for (const auto& [key, value] : *fields)
            if (key == name)
                return value;
    return std::nullopt;
}

Response Response::json(const platform::json::Json& value, int status) {
    return Response{status, "application/json", {}, platform::json::dump(value)};
}

Response Response::text(std::string body, int status) {
    return Response{status, "text/plain", {}, std::move(body)};
}

struct DevService::Impl {
    struct FaultEntry {
        std::string method;
        std::string path;
        Fault fault;
    };

    std::unique_ptr<TestCertificate> certificate;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake; // the service stops, or lets held requests go
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<FaultEntry> faults;
    std::vector<std::pair<std::string, std::string>> holds; // method and path pattern
    // Shared with the handler of a request in flight: each body is held once.
    std::deque<std::shared_ptr<const Request>> log;
    std::size_t loggedBodyBytes = 0;

    bool isStopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Waits until the time passes or the service stops; false when it stopped.
    bool sleep(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, delay, [&] { return stopping; });
    }

    // Waits while the request is held back; false when the service stopped meanwhile.
    bool waitWhileHeld(const Request& request) {
        const auto held = [&] {
            return std::any_of(holds.begin(), holds.end(), [&](const auto& hold) {
                return methodMatches(hold.first, request.method) &&
                       matchPath(hold.second, request.path);
            });
        };
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !held(); });
        return !stopping;
    }

    // Keeps the request in the log, whole, dropping the oldest ones past the log's limits, and
    // gives it back for answering.
    std::shared_ptr<const Request> record(Request request) {
        auto kept = std::make_shared<const Request>(std::move(request));
        std::vector<std::shared_ptr<const Request>> dropped; // freed after the lock
        std::lock_guard lock(mutex);
        log.push_back(kept);
        loggedBodyBytes += kept->body.size();
        while (log.size() > maxRecordedRequests || loggedBodyBytes > maxRecordedBodyBytes) {
            loggedBodyBytes -= log.front()->body.size();
            dropped.push_back(std::move(log.front()));
            log.pop_front();
        }
        return kept;
    }

    std::optional<Fault> takeFault(const Request& request) {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (!methodMatches(it->method, request.method) || !matchPath(it->path, request.path))
                continue;
            Fault fault = it->fault;
            if (it->fault.times > 0 && --it->fault.times == 0)
                faults.erase(it);
            return fault;
        }
        return std::nullopt;
    }

    std::optional<Route> findRoute(Request& request) const {
        std::lock_guard lock(mutex);
        // An exact method match wins over a GET route answering a HEAD request.
        for (bool exact : {true, false}) {
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (exact ? it->method != request.method
                          : !methodMatches(it->method, request.method))
                    continue;
                if (auto captures = matchPath(it->path, request.path)) {
                    request.pathParams = std::move(*captures);
                    return *it;
                }
            }
        }
        return std::nullopt;
    }

    static Response answer(const Route& route, const Request& request) {
        for (const auto& required : route.requiredHeaders) {
            auto value = request.headers.value(required.name);
            if (!value || (required.value && *value != *required.value))
                return Response::json({{"error", "missing or wrong header " + required.name}}, 401);
        }
        if (route.handler)
            return route.handler(request);
        return Response{route.status, route.contentType, {}, route.body};
    }

    // Sends the body piece by piece as the fault says: paced, cut short by a stall, or not at
    // all before the connection closes.
    void streamBody(httplib::Response& out, Response response, const Fault& fault) {
        if (response.body.empty() && !fault.closeConnection && !fault.stallAfterBytes) {
            out.set_content(response.body, response.contentType);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(response.body));
        std::size_t limit = body->size();
        if (fault.closeConnection)
            limit = 0;
        else if (fault.stallAfterBytes)
            limit = std::min(*fault.stallAfterBytes, limit);
        const bool stall = !fault.closeConnection && fault.stallAfterBytes.has_value();
        const std::size_t chunk =
            fault.pacing.count() ? std::max<std::size_t>(fault.pacingChunk, 1) : std::size_t(65536);
        out.set_content_provider(
            std::max<std::size_t>(body->size(), 1), response.contentType,
            [this, body, limit, stall, chunk, pacing = fault.pacing](
                std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= limit) {
                    if (stall)
                        sleep(std::chrono::hours(24));
                    return false;
                }
                if (offset > 0 && pacing.count() > 0 && !sleep(pacing))
                    return false;
                const std::size_t n = std::min({length, limit - offset, chunk});
                return sink.write(body->data() + offset, n);
            });
    }

    // Reads the body (up to the cap) and answers.
    void handle(const httplib::Request& in, httplib::Response& out,
                const httplib::ContentReader& reader) {
        std::string body;
        std::size_t taken = 0;
        bool tooLarge = false;
        const bool form = in.is_multipart_form_data(); // its parts are counted, not kept
        // A declared length is at most the cap here (see refusedBeforeTheBody).
        if (!form && in.has_header("Content-Length"))
            body.reserve(std::min<std::size_t>(
                std::strtoull(in.get_header_value("Content-Length").c_str(), nullptr, 10),
                maxRequestBodySize));
        const auto take = [&](const char* data, std::size_t size) {
            tooLarge = size > maxRequestBodySize - taken;
            if (tooLarge)
                return false;
            taken += size;
            if (!form)
                body.append(data, size);
            return true;
        };
        const bool read = form
                              ? reader([](const httplib::MultipartFormData&) { return true; }, take)
                              : reader(take);
        if (tooLarge) {
            refuseUnread(out, 413, "request body too large");
        } else if (!read) {
            out.status = 400;
        } else {
            body.shrink_to_fit(); // the log keeps it: no room to spare from growing in pieces
            const bool large = body.size() >= largeBody;
            handle(in, std::move(body), out);
            // A route that parsed it has freed the small blocks of its document; glibc would
            // keep them in this worker's arena for good.
            if (large)
                ::malloc_trim(0);
        }
    }

    void handle(const httplib::Request& in, std::string body, httplib::Response& out) {
        Request received;
        received.method = in.method;
        const std::string_view target = in.target;
        const auto question = target.find('?');
        received.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            received.query = std::string(target.substr(question + 1));
        for (const auto& [name, value] : in.headers)
            if (!isLibraryHeader(name))
                received.headers.add(name, value);
        received.body = std::move(body);
        // Found before the request is kept: the log and the route share it, body and all.
        const auto route = findRoute(received);
        const auto kept = record(std::move(received));
        const Request& request = *kept;

        if (!waitWhileHeld(request)) {
            out.status = 503;
            return;
        }
        const auto fault = takeFault(request);
        if (fault && fault->delay.count() > 0 && !sleep(fault->delay)) {
            out.status = 503;
            return;
        }

        Response response;
        if (route)
            response = answer(*route, request);
        else
            response = Response::text("no route for " + request.method + " " + request.path, 404);
        if (fault && fault->status) {
            response.status = *fault->status;
            response.stream = nullptr;
        }

        out.status = response.status;
        for (const auto& field : response.headers)
            out.set_header(field.name, field.value);
        if (response.stream) {
            out.set_chunked_content_provider(
                response.contentType,
                [this, stream = std::move(response.stream)](std::size_t, httplib::DataSink& sink) {
                    std::size_t written = 0;
                    const StreamWriter write = [&sink, &written](std::string_view piece) {
                        written += piece.size();
                        return sink.write(piece.data(), piece.size());
                    };
                    if (isStopping() || !stream(write))
                        sink.done();
                    // What the stream made its pieces of is freed by now.
                    if (written >= largeBody)
                        ::malloc_trim(0);
                    return true;
                });
            return;
        }
        if (fault && (fault->closeConnection || fault->stallAfterBytes || fault->pacing.count())) {
            streamBody(out, std::move(response), *fault);
            return;
        }
        sendBody(out, request, std::move(response));
    }

    // The body as it stands, or gzip-compressed to a client that accepts gzip. To a client that
    // asks for any coding it goes out as a body of known size, which the HTTP library sends as
    // it is rather than coding it itself.
    // A large answer is not copied, and once it is sent what it took from the arenas is given
    // back (they may have room from an earlier request, in which glibc places it).
    static void sendBody(httplib::Response& out, const Request& request, Response response) {
        const auto accepted = request.headers.value("Accept-Encoding");
        const bool large = response.body.size() >= largeBody;
        if ((!accepted && !large) || response.body.empty()) {
            out.set_content(response.body, response.contentType);
            return;
        }
        if (accepted && GzipEncoding::isAccepted(*accepted) &&
            GzipEncoding::suits(response.contentType)) {
            response.body = GzipEncoding::compress(response.body);
            out.set_header("Content-Encoding", "gzip");
        }
        auto body = std::make_shared<std::string>(std::move(response.body));
        out.set_content_provider(
            body->size(), response.contentType,
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, std::min(length, body->size() - offset));
            },
            [body, large](bool) {
                if (!large)
                    return;
                std::string().swap(*body);
                ::malloc_trim(0);
            });
    }
};

DevService::DevService() : DevService(Options{}) {}

DevService::DevService(Options options)
    : options_(std::move(options)), objects_(options_.dataDir), inventory_(options_.inventory),
      impl_(std::make_unique<Impl>()) {
    if (options_.https) {
        impl_->certificate = std::make_unique<TestCertificate>();
        impl_->server = std::make_unique<httplib::SSLServer>(
            impl_->certificate->serverCertificate(), impl_->certificate->serverKey());
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto& server = *impl_->server;
    if (!server.is_valid())
        throw std::runtime_error("devservice: cannot set up the server");
    server.set_keep_alive_timeout(1);
    server.set_write_timeout(options_.writeTimeout);
    server.new_task_queue = [threads = options_.workerThreads] {
        return new httplib::ThreadPool(std::max<std::size_t>(threads, 1));
    };
    const auto handler = [impl = impl_.get()](const httplib::Request& in, httplib::Response& out) {
        impl->handle(in, in.body, out);
    };
    // Methods with a body read it themselves, so that no body larger than the cap is held.
    const auto reading = [impl = impl_.get()](const httplib::Request& in, httplib::Response& out,
                                              const httplib::ContentReader& reader) {
        impl->handle(in, out, reader);
    };
    // Bodies refused before they are read: a client that waits for "100 Continue" never sends
    // one.
    server.set_expect_100_continue_handler([](const httplib::Request& in, httplib::Response& out) {
        return refusedBeforeTheBody(in, out) ? out.status : 100;
    });
    server.set_pre_routing_handler([](const httplib::Request& in, httplib::Response& out) {
        return refusedBeforeTheBody(in, out) ? httplib::Server::HandlerResponse::Handled
                                             : httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string any = ".*";
    server.Get(any, handler).Options(any, handler);
    server.Post(any, reading).Put(any, reading).Patch(any, reading).Delete(any, reading);

    if (options_.builtInRoutes)
        for (const auto& module : routeModules())
            module.registerRoutes(*this);

    // The port is this service's alone: no other listener shares it (the library's default,
    // SO_REUSEPORT, would hand it part of the connections), and connections an earlier server
    // left waiting to close do not keep it from binding.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl_->port = options_.port == 0
                      ? server.bind_to_any_port(options_.host)
                      : (server.bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (impl_->port <= 0)
        throw std::runtime_error("devservice: cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    auto listenerDone = std::make_shared<std::atomic_bool>(false);
    impl_->listener = std::thread([&server, listenerDone] {
        server.listen_after_bind();
        *listenerDone = true;
    });
    // The server's stop() does nothing until its loop runs, so a service destroyed at once
    // would wait for ever: return only once the loop runs (or has already ended).
    while (!server.is_running() && !*listenerDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DevService::~DevService() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable())
        impl_->listener.join();
}

int DevService::port() const {
    return impl_->port;
}

std::string DevService::baseUrl() const {
    return std::string(options_.https ? "https://" : "http://") + options_.host + ":" +
           std::to_string(impl_->port);
}

std::optional<std::filesystem::path> DevService::caFile() const {
    if (!impl_->certificate)
        return std::nullopt;
    return impl_->certificate->caFile();
}

void DevService::addRoute(Route route) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(std::move(route));
}

void DevService::setFault(std::string method, std::string path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back({std::move(method), std::move(path), fault});
}

void DevService::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void DevService::holdBack(std::string method, std::string path) {
    std::lock_guard lock(impl_->mutex);
    impl_->holds.emplace_back(std::move(method), std::move(path));
}

void DevService::release() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->holds.clear();
    }
    impl_->wake.notify_all();
}

std::vector<Request> DevService::requests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> copies;
    copies.reserve(impl_->log.size());
    for (const auto& request : impl_->log)
        copies.push_back(*request);
    return copies;
}

std::vector<Request> DevService::requests(std::string_view method, std::string_view path) const {
    std::vector<Request> matching;
    for (auto& request : requests())
        if (request.method == method && request.path == path)
            matching.push_back(std::move(request));
    return matching;
}

void DevService::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->loggedBodyBytes = 0;
}

} // namespace devservice

// The HTTP server library comes as a shared library built without ThreadSanitizer: its
// synchronisation through inline atomics and guarded statics is invisible to the sanitizer, which
// then reports races inside it that are not there. Our own code stays fully checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n"
           "called_from_lib:libcpp-httplib.so\n";
}
#endif
