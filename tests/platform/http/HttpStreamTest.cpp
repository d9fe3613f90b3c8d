#include "devservice/DevService.h"
#include "devservice/LoopbackListener.h"
#include "devservice/RawHttpCapture.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/http/ReconnectingStream.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TcpBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using devservice::DevService;
using devservice::Response;
using devservice::Route;
using devservice::StreamWriter;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResult;
using platform::ManualExecutor;
using platform::ReconnectingStream;

namespace {

// A route that sends the pieces one by one, `pause` apart, then ends the body.
Route pieces(const std::string& path, std::vector<std::string> list,
             std::chrono::milliseconds pause) {
    return {.method = "GET", .path = path, .handler = [=](const devservice::Request&) {
                Response response;
                response.contentType = "text/event-stream";
                struct Progress {
                    std::size_t next = 0;
                    std::chrono::steady_clock::time_point due{};
                };
                auto progress = std::make_shared<Progress>();
                response.stream = [=](const StreamWriter& write) {
                    if (progress->next >= list.size())
                        return false;
                    const auto now = std::chrono::steady_clock::now();
                    if (now < progress->due) {
                        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                            progress->due - now, 20ms));
                        return true;
                    }
                    progress->due = now + pause;
                    return write(list[progress->next++]);
                };
                return response;
            }};
}

// A front end that answers each request with the head of an event stream and one comment, then
// holds the connection until the test drops it, within the chunked body: the client sees the
// connection lost.
class DroppingFrontEnd {
public:
    DroppingFrontEnd() : listener_(devservice::listenOnLoopback()) {
        thread_ = std::thread([this] { run(); });
    }
    ~DroppingFrontEnd() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        ::shutdown(listener_.fd, SHUT_RDWR); // ends the accept
        thread_.join();
        ::close(listener_.fd);
    }
    DroppingFrontEnd(const DroppingFrontEnd&) = delete;
    DroppingFrontEnd& operator=(const DroppingFrontEnd&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(listener_.port) + path;
    }

    // Drops the connection held now (or the next one, once it has been answered).
    void drop() {
        {
            std::lock_guard lock(mutex_);
            ++drops_;
        }
        changed_.notify_all();
    }

private:
    void run() {
        for (int answered = 0;; ++answered) {
            const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, std::size_t(n));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n5\r\n: hi\n\r\n";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || drops_ > answered; });
            lock.unlock();
            ::close(fd);
        }
    }

    devservice::LoopbackListener listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int drops_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

class HttpStreamTest : public testing::Test {
protected:
    HttpRequest get(const std::string& path, std::chrono::milliseconds timeout = 5s) {
        HttpRequest request;
        request.url = service.url(path);
        request.idleTimeout = timeout;
        return request;
    }

    DevService service;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    HttpClient client;
};

} // namespace

TEST_F(HttpStreamTest, DeliversTheHeaderAndEachPieceAsItArrivesWithNoIdleTimeout) {
    // Silent for longer than the idle time-out between pieces: a stream has none once open.
    service.addRoute(pieces("/events", {"one", "two", "three"}, 1500ms));
    std::vector<std::string> log;
    std::optional<HttpResult> result;
    platform::HttpStream stream{.request = get("/events", 1s),
                                .response =
                                    [&](const platform::HttpResponse& head) {
                                        EXPECT_TRUE(executor->isCurrent());
                                        log.push_back(
                                            "head " + std::to_string(head.status) + " " +
                                            head.headers.value("Content-Type").value_or(""));
                                    },
                                .data = [&](std::string piece) { log.push_back(piece); }};
    client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });

    ASSERT_TRUE(executor->runUntil([&] { return log.size() >= 2; }, 10s));
    EXPECT_FALSE(result) << "the first piece comes before the end";
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s));
    EXPECT_FALSE(result->error) << result->error->message;
    EXPECT_EQ(result->response.status, 200);
    EXPECT_TRUE(result->response.body.empty());
    std::string joined;
    for (std::size_t i = 1; i < log.size(); ++i)
        joined += log[i];
    EXPECT_EQ(log.front(), "head 200 text/event-stream");
    EXPECT_EQ(joined, "onetwothree");
}

TEST_F(HttpStreamTest, ACancelledStreamEndsOnceWithTheCancellation) {
    service.addRoute(pieces("/slow", {"a", "b"}, 5000ms));
    std::vector<std::string> pieces;
    int ends = 0;
    std::optional<HttpResult> result;
    const auto id = client.stream(
        {.request = get("/slow"), .data = [&](std::string p) { pieces.push_back(p); }}, executor,
        [&](HttpResult r) {
            ++ends;
            result = std::move(r);
        });
    ASSERT_TRUE(executor->runUntil([&] { return !pieces.empty(); }, 10s));
    client.cancel(id);
    ASSERT_TRUE(executor->runUntil([&] { return ends > 0; }, 10s));
    std::this_thread::sleep_for(50ms);
    executor->runUntilIdle();
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, platform::HttpError::Cancelled);
}

TEST_F(HttpStreamTest, ReconnectsWithGrowingBackOffAlsoAfterAStreamThatEndsAtOnce) {
    service.setFault("GET", "/flaky", {.status = 503, .times = 3});
    service.addRoute(pieces("/flaky", {"data: x\n\n"}, 0ms));
    std::vector<long> statuses;
    std::vector<std::string> received;
    int ends = 0;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] { return get("/flaky"); };
    handlers.opened = [&](const platform::HttpResponse& head) { statuses.push_back(head.status); };
    handlers.data = [&](std::string piece) { received.push_back(piece); };
    handlers.ended = [&](const HttpResult&) {
        ++ends;
        return ends < 5;
    };
    ReconnectingStream stream(client, executor, handlers, {1s, 3s, 2.0});
    stream.start();
    // Each failed attempt waits longer: 1 s, 2 s, then the 3 s maximum.
    const auto attemptAfter = [&](std::size_t attempts, std::chrono::milliseconds wait) {
        ASSERT_TRUE(executor->runUntil([&] { return ends == int(attempts); }, 10s));
        executor->advance(wait - 1ms);
        EXPECT_EQ(stream.attempts(), attempts) << "not yet after " << (wait - 1ms).count();
        executor->advance(1ms);
        EXPECT_EQ(stream.attempts(), attempts + 1);
    };
    attemptAfter(1, 1000ms);
    attemptAfter(2, 2000ms);
    attemptAfter(3, 3000ms);
    // The fourth opens and ends as soon: no healthier than a failure, it waits the maximum too.
    attemptAfter(4, 3000ms);
    ASSERT_TRUE(executor->runUntil([&] { return ends == 5; }, 10s));
    EXPECT_FALSE(stream.isRunning()) << "the handler said no more";
    EXPECT_EQ(statuses, (std::vector<long>{503, 503, 503, 200, 200}));
    EXPECT_EQ(received.size(), 2u);
    executor->advance(10s);
    EXPECT_EQ(stream.attempts(), 5u);
}

TEST_F(HttpStreamTest, StopCancelsTheAttemptAndNoHandlerRunsAfterIt) {
    service.addRoute(pieces("/long", {"a", "b"}, 5000ms));
    int calls = 0;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] { return get("/long"); };
    handlers.data = [&](std::string) { ++calls; };
    handlers.ended = [&](const HttpResult&) {
        ++calls;
        return true;
    };
    ReconnectingStream stream(client, executor, handlers, {});
    stream.start();
    ASSERT_TRUE(executor->runUntil([&] { return calls == 1; }, 10s));
    stream.stop();
    std::this_thread::sleep_for(100ms);
    executor->runUntilIdle();
    executor->advance(2min);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stream.attempts(), 1u);
}

TEST_F(HttpStreamTest, AnEventStreamIsReadOnTheClientsThreadAndCommentsWakeNoOne) {
    const std::string big = "data: " + std::string(200, 'x') + "\n\n";
    service.addRoute(pieces("/events",
                            {": keep-alive\n\n", "retry: 1500\n", "data: a\n", "\n: keep-alive\n\n",
                             ": keep-alive\n\n", big, "data: b\n\n", ": keep-alive\n\n"},
                            60ms));
    service.addRoute({.method = "GET", .path = "/refused", .handler = [](const auto&) {
                          auto response = Response::text("data: from an error page\n\n", 503);
                          response.contentType = "text/event-stream";
                          return response;
                      }});

    for (const std::string path : {"/events", "/refused"}) {
        SCOPED_TRACE(path);
        std::vector<platform::EventStreamUpdate> updates;
        std::optional<HttpResult> result;
        platform::HttpStream stream{.request = get(path)};
        stream.maxEventSize = 100;
        stream.events = [&](platform::EventStreamUpdate update) {
            EXPECT_TRUE(executor->isCurrent());
            updates.push_back(std::move(update));
        };
        client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s));

        std::vector<std::string> data;
        int overflows = 0;
        for (const auto& update : updates) {
            EXPECT_TRUE(!update.events.empty() || update.overflowed || update.retry)
                << "an update that changes nothing";
            for (const auto& event : update.events)
                data.push_back(event.data);
            overflows += update.overflowed;
        }
        if (path == "/refused") {
            EXPECT_TRUE(updates.empty()) << "an error page is not read as events";
            continue;
        }
        // The event over the cap ends the stream: nothing after it is read.
        EXPECT_EQ(data, (std::vector<std::string>{"a"}));
        EXPECT_EQ(overflows, 1);
        ASSERT_FALSE(updates.empty());
        EXPECT_TRUE(updates.back().overflowed);
        EXPECT_EQ(updates.back().retry, 1500ms);
        EXPECT_LE(updates.size(), 3u) << "keep-alives were handed over";
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->code, platform::HttpError::DataLengthExceedsMaximum);
    }
}

// A reader that falls behind holds the stream back: while the updates it was handed still live
// and hold the bound, reading pauses (the server meets the connection's flow control); once it
// lets them go, reading goes on, and no event is lost, split or repeated.
TEST_F(HttpStreamTest, AnEventStreamPausesWhileItsReaderHoldsTheBoundAndMissesNothing) {
    constexpr std::size_t eventSize = 64 * 1024;
    constexpr std::size_t bound = 256 * 1024;
    // What the reader and the connection may hold: the bound and an event past it, what the
    // kernel grows the receiving socket's buffer and the sending one's to (32 MiB to receive on a
    // recent kernel), and a piece of an event on its way through the client.
    const auto receiveBuffer = testsupport::tcpBufferLimit("tcp_rmem");
    const auto sendBuffer = testsupport::tcpBufferLimit("tcp_wmem");
    ASSERT_TRUE(receiveBuffer && sendBuffer) << "the kernel's TCP buffer limits";
    const std::size_t buffered = bound + eventSize + *receiveBuffer + *sendBuffer + 2 * eventSize;
    const int count = int(buffered / eventSize) + 32; // well past it
    auto written = std::make_shared<std::atomic<int>>(0);
    // Inside a write, or the last one failed.
    auto writing = std::make_shared<std::atomic<bool>>(false);
    service.addRoute({.method = "GET", .path = "/flood", .handler = [=](const auto&) {
                          Response response;
                          response.contentType = "text/event-stream";
                          response.stream = [=](const StreamWriter& write) {
                              const int n = *written;
                              if (n == count)
                                  return false;
                              *writing = true;
                              if (!write("id: " + std::to_string(n) + "\ndata: " +
                                         std::string(eventSize, char('a' + n % 26)) + "\n\n"))
                                  return false;
                              *writing = false;
                              ++*written;
                              return true;
                          };
                          return response;
                      }});
    std::vector<platform::EventStreamUpdate> held;
    std::vector<platform::ServerSentEvent> events;
    bool holding = true;
    std::optional<HttpResult> result;
    platform::HttpStream stream{.request = get("/flood")};
    stream.maxUnhandled = bound;
    stream.events = [&](platform::EventStreamUpdate update) {
        for (const auto& event : update.events)
            events.push_back(event);
        if (holding)
            held.push_back(std::move(update));
    };
    client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });
    const auto bytes = [&] {
        std::size_t total = 0;
        for (const auto& event : events)
            total += event.data.size();
        return total;
    };

    ASSERT_TRUE(executor->runUntil([&] { return bytes() + eventSize >= bound; }, 60s));
    // The service writes until the connection holds it back: it then waits inside a write for as
    // long as the reader holds the bound. (One that a busy machine merely keeps from running is
    // not inside a write.) The service gives up on a write after 5 s.
    const auto heldBack = [&] {
        const int before = *written;
        executor->runUntil([&] { return *written != before || result; }, 1s);
        return *written == count || result || (*written == before && *writing);
    };
    bool serviceHeld = false;
    for (int second = 0; second < 120 && !serviceHeld; ++second)
        serviceHeld = heldBack();
    EXPECT_TRUE(serviceHeld);
    EXPECT_FALSE(result);
    EXPECT_LE(bytes(), bound + eventSize) << "read on while the reader held the bound";
    EXPECT_LT(std::size_t(*written) * eventSize, buffered) << *written << " events written";

    holding = false;
    held.clear();
    // Some 40 MB to read, on a machine that may be busy with much else.
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); },
                                   testsupport::scaledForSanitizer(120s)));
    EXPECT_FALSE(result->error) << result->error->message;
    ASSERT_EQ(events.size(), std::size_t(count));
    for (int n = 0; n < count; ++n) {
        EXPECT_EQ(events[n].lastEventId, std::to_string(n));
        EXPECT_EQ(events[n].data, std::string(eventSize, char('a' + n % 26))) << n;
    }
}

// Short events count against the bound by what they take, not by their few bytes of text: a
// piece of 16 KiB yields thousands of them, each an object with its type and the stream's last
// id. An id too long to copy into every event is not kept.
TEST_F(HttpStreamTest, ShortEventsCountWhatTheyTakeAndALongIdIsNotCopiedIntoEach) {
    constexpr int shortEvents = 200'000; // 1.4 MB of "data:" lines
    constexpr std::size_t bound = 256 * 1024;
    service.addRoute({.method = "GET", .path = "/short", .handler = [](const auto&) {
                          Response response;
                          response.contentType = "text/event-stream";
                          auto next = std::make_shared<int>(-1);
                          response.stream = [next](const StreamWriter& write) {
                              if (*next == -1) {
                                  ++*next;
                                  return write("id: " + std::string(1 << 20, 'i') +
                                               "\ndata: long id\n\nid: 7\n");
                              }
                              if (*next == shortEvents)
                                  return false;
                              const int n = std::min(10'000, shortEvents - *next);
                              std::string piece;
                              for (int i = 0; i < n; ++i)
                                  piece += "data:\n\n";
                              *next += n;
                              return write(piece);
                          };
                          return response;
                      }});
    std::vector<platform::EventStreamUpdate> held;
    bool holding = true;
    std::size_t events = 0;
    std::size_t wrongIds = 0;
    std::optional<std::string> firstId;
    std::optional<HttpResult> result;
    platform::HttpStream stream{.request = get("/short")};
    stream.maxUnhandled = bound;
    stream.events = [&](platform::EventStreamUpdate update) {
        for (const auto& event : update.events) {
            if (!firstId)
                firstId = event.lastEventId;
            else
                wrongIds += event.lastEventId != "7";
            ++events;
        }
        if (holding)
            held.push_back(std::move(update));
    };
    client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });

    ASSERT_TRUE(executor->runUntil([&] { return events > 1; }, 10s));
    executor->runUntil([] { return false; }, 500ms);
    EXPECT_FALSE(result);
    ASSERT_TRUE(firstId);
    EXPECT_EQ(*firstId, "") << "the long id was kept";
    // What the held events take, against the bound and what one piece of the stream yields.
    constexpr std::size_t eachShort = sizeof(platform::ServerSentEvent) + 7 + 1; // "message", "7"
    constexpr std::size_t piece = 16 * 1024;
    EXPECT_LE((events - 1) * eachShort, bound + piece / 7 * eachShort)
        << events << " events read while the reader held the bound";

    holding = false;
    held.clear();
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 60s));
    EXPECT_FALSE(result->error) << result->error->message;
    EXPECT_EQ(events, std::size_t(shortEvents) + 1);
    EXPECT_EQ(wrongIds, 0u);
}

// The piece that arrived while the stream was held is handed over when it resumes; when that
// fails (an event over the cap here), the stream ends then with the cause - not later, without
// the piece, whenever the server writes again.
TEST_F(HttpStreamTest, APieceThatFailsAsTheStreamResumesEndsTheStreamWithItsCause) {
    auto written = std::make_shared<std::atomic<int>>(0);
    service.addRoute({.method = "GET", .path = "/held", .handler = [written](const auto&) {
                          Response response;
                          response.contentType = "text/event-stream";
                          response.stream = [written](const StreamWriter& write) {
                              std::this_thread::sleep_for(20ms);
                              switch (*written) {
                              case 0: // over the bound, within the cap
                                  ++*written;
                                  return write("data: " + std::string(2000, 'a') + "\n\n");
                              case 15: // over the cap, some 300 ms later; then silence
                                  ++*written;
                                  return write("data: " + std::string(5000, 'b') + "\n\n");
                              default:
                                  *written = std::min(*written + 1, 16);
                                  return true;
                              }
                          };
                          return response;
                      }});
    std::vector<platform::EventStreamUpdate> updates;
    std::optional<HttpResult> result;
    platform::HttpStream stream{.request = get("/held")};
    stream.maxEventSize = 4096;
    stream.maxUnhandled = 1000;
    stream.events = [&](platform::EventStreamUpdate update) {
        updates.push_back(std::move(update));
    };
    client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });

    ASSERT_TRUE(executor->runUntil([&] { return !updates.empty(); }, 10s));
    for (int wait = 0; wait < 1000 && *written < 16; ++wait)
        std::this_thread::sleep_for(10ms); // nothing reaches the executor meanwhile
    ASSERT_EQ(*written, 16);
    executor->runUntil([] { return false; }, 300ms);
    ASSERT_EQ(updates.size(), 1u) << "read on while the reader held the bound";
    updates.front().hold.reset(); // handled: the stream resumes
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 5s))
        << "the stream went on without the piece";
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, platform::HttpError::DataLengthExceedsMaximum);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates.back().overflowed);
}

// A stream that ends with a transport failure says so in one line, with its cause, before it is
// opened again; one that ends as the server ends it says nothing.
TEST_F(HttpStreamTest, AStreamThatBreaksSaysWhyInOneLine) {
    // The connection closes within the chunked body.
    devservice::RawHttpCapture broken("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n9\r\ndata: x\n\n\r\n");
    service.addRoute(pieces("/whole", {"data: x\n\n"}, 0ms));
    std::vector<std::int64_t> errors;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] {
        auto request = get("/whole");
        if (errors.empty())
            request.url = broken.url("/broken?token=secret");
        return request;
    };
    handlers.events = [](platform::EventStreamUpdate) {};
    handlers.ended = [&](const HttpResult& result) {
        errors.push_back(result.error ? result.error->code : 0);
        return errors.size() < 2;
    };
    testing::internal::CaptureStdout();
    ReconnectingStream stream(client, executor, handlers, {1s, 3s, 2.0});
    stream.start();
    executor->runUntil([&] { return errors.size() == 1; }, 10s);
    executor->advance(1s);
    executor->runUntil([&] { return errors.size() == 2; }, 10s);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(errors, (std::vector<std::int64_t>{platform::HttpError::ConnectionLost, 0}));
    EXPECT_EQ(output, "HTTP: the stream " + broken.url("/broken") +
                          " ended: The network connection was lost. (curl 18: transfer closed "
                          "with outstanding read data remaining)\n");
}

// A stream whose request carries a credential, answered 307 to another server, is told in the
// one line the client gives any refused redirect: the method, the stream's address and the
// target's scheme, host and port, never its credentials or query. Nothing reaches the target.
TEST_F(HttpStreamTest, ARefusedRedirectOfAStreamIsToldInOneLine) {
    DevService elsewhere;
    elsewhere.addRoute(pieces("/landing", {"data: x\n\n"}, 0ms));
    const std::string port = std::to_string(elsewhere.port());
    service.addRoute({.method = "GET", .path = "/listen", .handler = [&](const auto&) {
                          auto response = Response::text("moved", 307);
                          response.headers = {{"Location", "http://name:hunter2@localhost:" + port +
                                                               "/landing?token=secret"}};
                          return response;
                      }});
    std::optional<HttpResult> ended;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] {
        auto request = get("/listen?token=secret");
        request.headers = {{"Authorization", "Bearer 0123456789abcdef"}};
        return request;
    };
    handlers.events = [](platform::EventStreamUpdate) {};
    handlers.ended = [&](const HttpResult& result) {
        ended = result;
        return false;
    };
    testing::internal::CaptureStdout();
    ReconnectingStream stream(client, executor, handlers, {1s, 3s, 2.0});
    stream.start();
    const bool done = executor->runUntil([&] { return ended.has_value(); }, 10s);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    ASSERT_TRUE(ended->error);
    EXPECT_EQ(ended->error->code, platform::HttpError::BadUrl);
    EXPECT_EQ(output, "HTTP: GET " + service.url("/listen") +
                          ": not following its redirect to http://localhost:" + port +
                          ": a redirect of a request that carries secrets to another scheme, "
                          "host or port\n");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A front end that answers and drops the connection 2 s later, again and again: each such
// stream counts as failed, so the delays grow to the maximum; the first end is told at once,
// the later ones for the same cause in one line per interval. A stream that stays open for
// healthyAfter starts the back-off afresh.
TEST_F(HttpStreamTest, AStreamThatBreaksSoonAfterOpeningIsAFailureToldOncePerInterval) {
    DroppingFrontEnd front;
    int opened = 0;
    int ends = 0;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] {
        auto request = get("/");
        request.url = front.url("/listen?token=secret");
        return request;
    };
    handlers.opened = [&](const platform::HttpResponse& head) {
        EXPECT_EQ(head.status, 200);
        ++opened;
    };
    handlers.events = [](platform::EventStreamUpdate) {};
    handlers.ended = [&](const HttpResult& result) {
        EXPECT_TRUE(result.error);
        ++ends;
        return true;
    };
    testing::internal::CaptureStdout();
    std::optional<ReconnectingStream> stream;
    stream.emplace(client, executor, handlers, ReconnectingStream::Backoff{1s, 60s, 2.0});
    stream->start();
    const auto breakAfter = [&](int attempt, platform::SteadyClock::duration open) {
        ASSERT_TRUE(executor->runUntil([&] { return opened == attempt; }, 10s));
        executor->advance(open);
        front.drop();
        ASSERT_TRUE(executor->runUntil([&] { return ends == attempt; }, 10s));
    };
    const auto nextAttemptAfter = [&](std::chrono::milliseconds wait) {
        const auto attempts = stream->attempts();
        executor->advance(wait - 1ms);
        EXPECT_EQ(stream->attempts(), attempts) << "not yet after " << (wait - 1ms).count();
        executor->advance(1ms);
        EXPECT_EQ(stream->attempts(), attempts + 1);
    };
    const std::vector<std::chrono::milliseconds> delays = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    platform::SteadyClock::time_point firstTold;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE(attempt);
        breakAfter(attempt, 2s);
        if (attempt == 1)
            firstTold = executor->now();
        if (attempt < 10)
            nextAttemptAfter(delays[std::size_t(attempt) - 1]);
    }
    // 263 s in: the nine ends after the first are counted, and told in one line once the
    // interval since the first line has passed.
    const auto eleventhAt = executor->now() + 60s;
    const std::string told = "HTTP: the stream " + front.url("/listen") +
                             " ended: The network connection was lost. (curl 18: transfer "
                             "closed with outstanding read data remaining)";
    executor->advance(firstTold + ReconnectingStream::repeatedEndsLogInterval - executor->now() -
                      1ms);
    std::cout << "-- the interval ends\n" << std::flush;
    executor->advance(1ms);
    // The eleventh stays open for healthyAfter: after its end, the initial delay again. The end
    // itself has the same cause: counted, and told when the stream goes.
    executor->advance(eleventhAt - executor->now());
    breakAfter(11, ReconnectingStream::healthyAfter);
    nextAttemptAfter(1s);
    stream.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              told + "\n-- the interval ends\n" + told + " - 9 more times since last told\n" +
                  told + " - 1 more time since last told\n");
}

TEST_F(HttpStreamTest, AnEndlessEventEndsTheStreamAndTheBackOffKeepsGrowing) {
    // One line that never ends, as fast as the connection takes it.
    service.addRoute({.method = "GET", .path = "/endless", .handler = [](const auto&) {
                          Response response;
                          response.contentType = "text/event-stream";
                          response.stream = [](const StreamWriter& write) {
                              return write("data: " + std::string(64 * 1024, 'x'));
                          };
                          return response;
                      }});
    int ends = 0;
    std::vector<std::int64_t> errors;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] { return get("/endless"); };
    handlers.events = [](platform::EventStreamUpdate) {};
    handlers.ended = [&](const HttpResult& result) {
        ++ends;
        errors.push_back(result.error ? result.error->code : 0);
        return ends < 4;
    };
    ReconnectingStream stream(client, executor, handlers, {1s, 3s, 2.0});
    stream.start();
    // Each attempt opened with 200, yet each waits longer than the one before: 1 s, 2 s, 3 s.
    for (const auto& [attempts, wait] : {std::pair{1, 1000ms}, {2, 2000ms}, {3, 3000ms}}) {
        ASSERT_TRUE(executor->runUntil([&] { return ends == attempts; }, 60s));
        executor->advance(wait - 1ms);
        EXPECT_EQ(stream.attempts(), std::size_t(attempts)) << "not yet after " << wait.count();
        executor->advance(1ms);
        EXPECT_EQ(stream.attempts(), std::size_t(attempts) + 1);
    }
    ASSERT_TRUE(executor->runUntil([&] { return ends == 4; }, 60s));
    EXPECT_EQ(errors, std::vector<std::int64_t>(4, platform::HttpError::DataLengthExceedsMaximum));
}

// A reader that refuses what the streams send (one event, then the end, each time) has them
// opened ever later, as after failures; taking content again brings the planned attempt forward.
TEST_F(HttpStreamTest, RefusedContentKeepsTheBackOffGrowingUntilContentIsTakenAgain) {
    service.addRoute(pieces("/refused", {"data: x\n\n"}, 0ms));
    int ends = 0;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] { return get("/refused"); };
    std::optional<ReconnectingStream> stream;
    handlers.events = [&](platform::EventStreamUpdate) { stream->setContentRefused(true); };
    handlers.ended = [&](const HttpResult&) {
        ++ends;
        return true;
    };
    stream.emplace(client, executor, handlers, ReconnectingStream::Backoff{1s, 8s, 2.0});
    stream->start();
    for (const auto& [attempts, wait] : {std::pair{1, 1000ms}, {2, 2000ms}, {3, 4000ms}}) {
        ASSERT_TRUE(executor->runUntil([&] { return ends == attempts; }, 10s));
        executor->advance(wait - 1ms);
        EXPECT_EQ(stream->attempts(), std::size_t(attempts)) << "not yet after " << wait.count();
        executor->advance(1ms);
        EXPECT_EQ(stream->attempts(), std::size_t(attempts) + 1);
    }
    // The fourth waits 8 s, until the reader takes content: then 1 s from then.
    ASSERT_TRUE(executor->runUntil([&] { return ends == 4; }, 10s));
    executor->advance(2s);
    stream->setContentRefused(false);
    executor->advance(999ms);
    EXPECT_EQ(stream->attempts(), 4u);
    executor->advance(1ms);
    EXPECT_EQ(stream->attempts(), 5u);
    stream->stop();
}

// A reader that handles an attempt's content only after the attempt has ended holds the next
// attempt back; released, the attempt is judged by what the reader said meanwhile.
TEST_F(HttpStreamTest, AHeldAttemptWaitsForItsReleaseAndIsJudgedThen) {
    service.addRoute(pieces("/held", {"data: x\n\n"}, 0ms));
    std::optional<std::size_t> mark;
    ReconnectingStream::Handlers handlers;
    handlers.makeRequest = [&] { return get("/held"); };
    handlers.events = [](platform::EventStreamUpdate) {};
    std::optional<ReconnectingStream> stream;
    handlers.ended = [&](const HttpResult&) {
        mark = stream->holdNextAttempt();
        return true;
    };
    stream.emplace(client, executor, handlers, ReconnectingStream::Backoff{1s, 8s, 2.0});
    stream->start();
    // Refused, refused, taken: the delays after them are 1 s, 2 s and 1 s again.
    for (const auto& [refused, wait] : {std::pair{true, 1000ms}, {true, 2000ms}, {false, 1000ms}}) {
        const auto attempts = stream->attempts();
        mark.reset();
        ASSERT_TRUE(executor->runUntil([&] { return mark.has_value(); }, 10s));
        executor->advance(30s);
        stream->releaseNextAttempt(*mark + 1); // another attempt's mark
        executor->advance(30s);
        EXPECT_EQ(stream->attempts(), attempts) << "held";
        stream->setContentRefused(refused);
        stream->releaseNextAttempt(*mark);
        executor->advance(wait - 1ms);
        EXPECT_EQ(stream->attempts(), attempts) << "not yet after " << wait.count();
        executor->advance(1ms);
        EXPECT_EQ(stream->attempts(), attempts + 1);
    }
    stream->stop();
}
