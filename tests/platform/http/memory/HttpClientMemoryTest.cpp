#include "devservice/DevService.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "tests/support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using devservice::Response;
using devservice::StreamWriter;
using platform::HttpClient;
using platform::HttpResult;

namespace {

// Runs each task at once, on the thread that posts it: a request's handlers and completion then
// run on the client's own thread, where a handler can make that thread run out of memory.
class OnPostingThread final : public platform::Executor {
public:
    void post(platform::Task task) override { task(); }
    std::shared_ptr<platform::Timer> postAfter(platform::SteadyClock::duration,
                                               platform::Task) override {
        ADD_FAILURE() << "the client posts nothing for later";
        return nullptr;
    }
    std::shared_ptr<platform::Timer> scheduleRepeating(platform::SteadyClock::duration,
                                                       platform::Task) override {
        ADD_FAILURE() << "the client repeats nothing";
        return nullptr;
    }
    platform::SteadyClock::time_point now() const override {
        return platform::SteadyClock::now();
    }
    bool isCurrent() const override { return true; }
};

void disarm() {
    testsupport::runOutOfMemoryAfter(std::numeric_limits<std::size_t>::max());
}

// The completions of requests, as the client's thread calls them.
struct Ends {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HttpResult> results;

    // A completion: first of all it disarms (as a caller's completion would not allocate on
    // the client's thread), then it keeps the result; `then` runs on the client's thread after.
    auto completion(std::function<void()> then = {}) {
        return [this, then](HttpResult result) {
            disarm();
            {
                // Under the lock: the waiter may end this object as soon as it sees the result.
                std::lock_guard lock(mutex);
                results.push_back(std::move(result));
                changed.notify_all();
            }
            if (then)
                then();
        };
    }

    bool reach(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return results.size() >= count; });
    }
};

bool outOfMemory(const HttpResult& result) {
    return result.error && result.error->code == platform::HttpError::Unknown &&
           result.error->underlying && result.error->underlying->code == ENOMEM;
}

} // namespace

// Memory that runs out on the client's thread, wherever it does (reading a stream's header or
// events, handing them over, holding them against the stream's bound, starting or ending a
// request, posting its completion), ends only the request it was for: that request completes
// once, failed for want of memory or, when nothing of it was lost, as it would have; the
// program goes on, and the client's next request works.
TEST(HttpClientMemory, RunningOutOnTheClientsThreadEndsOnlyThatRequest) {
    devservice::DevService service;
    std::string events;
    for (int i = 0; i < 20; ++i)
        events += "id: " + std::to_string(i) + "\ndata: " + std::string(2000, 'e') + "\n\n";
    service.addRoute({.method = "GET", .path = "/events", .handler = [events](const auto&) {
                          Response response;
                          response.contentType = "text/event-stream";
                          auto sent = std::make_shared<bool>(false);
                          response.stream = [events, sent](const StreamWriter& write) {
                              if (*sent)
                                  return false;
                              *sent = true;
                              return write(events);
                          };
                          return response;
                      }});
    service.addRoute({.method = "GET", .path = "/body", .handler = [](const auto&) {
                          return Response::text(std::string(50000, 'b'));
                      }});
    const auto request = [&](const std::string& path) {
        platform::HttpRequest get;
        get.url = service.url(path);
        get.idleTimeout = 5s;
        return get;
    };
    auto executor = std::make_shared<OnPostingThread>();
    HttpClient client;

    std::vector<std::size_t> allowances;
    for (std::size_t bytes = 0; bytes < 4000; bytes += 40)
        allowances.push_back(bytes);
    for (std::size_t bytes = 4000; bytes < (1 << 20); bytes += bytes / 4)
        allowances.push_back(bytes);
    std::size_t failed = 0;
    for (const std::size_t allowance : allowances) {
        SCOPED_TRACE("allowance " + std::to_string(allowance));
        Ends ends;
        // A stream whose head makes the client's thread run out of memory after `allowance`
        // bytes; its completion does the same for the plain request that follows.
        platform::HttpStream stream{.request = request("/events")};
        stream.maxUnhandled = 16 * 1024;
        stream.response = [allowance](const platform::HttpResponse&) {
            testsupport::runOutOfMemoryAfter(allowance);
        };
        stream.events = [](platform::EventStreamUpdate) {};
        client.stream(std::move(stream), executor, ends.completion([allowance] {
                          testsupport::runOutOfMemoryAfter(allowance);
                      }));
        ASSERT_TRUE(ends.reach(1));
        client.send(request("/body"), executor, ends.completion());
        ASSERT_TRUE(ends.reach(2));
        client.send(request("/body"), executor, ends.completion());
        ASSERT_TRUE(ends.reach(3));
        std::this_thread::sleep_for(20ms);

        std::lock_guard lock(ends.mutex);
        ASSERT_EQ(ends.results.size(), 3u) << "a request completed more than once";
        for (int i = 0; i < 2; ++i) {
            const auto& result = ends.results[i];
            EXPECT_TRUE(!result.error || outOfMemory(result)) << i << ": " << result.error->message;
            failed += outOfMemory(result);
        }
        const auto& next = ends.results[2];
        EXPECT_FALSE(next.error) << next.error->message;
        EXPECT_EQ(next.response.body.size(), 50000u);
    }
    EXPECT_GT(failed, 0u) << "no request ran out of memory";
}
