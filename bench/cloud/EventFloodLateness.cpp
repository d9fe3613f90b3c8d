// How late a flood of listen events leaves the application's main queue. A collection listener
// of the production document store (its own decoder queue, persistence off) takes, over
// loopback, 200,000 empty state events and then, on a second run, 20,000 change events that add
// and remove one document in turn; each flood ends with an event that adds the document "end".
// The events come from child processes, so that only the application's side is measured. A
// timer on the main queue asks to run every 10 ms; printed for each flood: the time until "end"
// arrived, the snapshots the listener got, and how late the latest tick ran. Limit (the goal):
// no tick more than 100 ms late. The program ends with status 1 when a figure is over it.

#include "app/cloud/HttpDocumentStore.h"
#include "bench/cloud/BenchDocumentStore.h"
#include "bench/support/LoopbackServer.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <sys/wait.h>

using namespace std::chrono_literals;

namespace {

constexpr auto latenessLimit = 100ms;

std::string named(const std::string& id) {
    return R"({"name": "flood/)" + id +
           R"(", "fields": {"title": {"string": "Hello"}, "message": {"string": "A message"}}})";
}

std::string stateFlood() {
    std::string text = "retry: 60000\n\n";
    for (int i = 0; i < 200000; ++i)
        text += "event: state\ndata: {\"documents\": []}\n\n";
    return text + "event: state\ndata: {\"documents\": [" + named("end") + "]}\n\n";
}

std::string changeFlood() {
    std::string text = "retry: 60000\n\nevent: state\ndata: {\"documents\": []}\n\n";
    for (int i = 0; i < 20000; ++i)
        text += i % 2 ? "event: changes\ndata: {\"documents\": [], \"removed\": [\"flood/m\"]}\n\n"
                      : "event: changes\ndata: {\"documents\": [" + named("m") +
                            "], \"removed\": []}\n\n";
    return text + "event: changes\ndata: {\"documents\": [" + named("end") +
           "], \"removed\": []}\n\n";
}

// A child process that answers the first request on a loopback port with `events` as an event
// stream, then holds the connection open until the parent ends it.
struct Server {
    pid_t child = -1;
    int port = 0;
};

Server serve(const std::string& events) {
    const auto listener = benchsupport::listenOnLoopback();
    if (listener.fd < 0) {
        std::perror("bench_cloud_flood: the stand-in server");
        std::exit(2);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int client = benchsupport::acceptRequest(listener.fd);
        if (client < 0 ||
            !benchsupport::writeAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                            "Connection: close\r\n\r\n") ||
            !benchsupport::writeAll(client, events))
            std::_Exit(1);
        ::pause();
        std::_Exit(0);
    }
    ::close(listener.fd);
    return {child, listener.port};
}

struct Figures {
    bool ended = false;
    std::chrono::milliseconds took{};
    std::chrono::milliseconds worst{};
    std::size_t snapshots = 0;
};

Figures measure(int port) {
    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    platform::HttpClient http;
    auto store = makeBenchDocumentStore(port, mainQueue, http);

    Figures figures;
    std::atomic<std::int64_t> worst{0};
    std::shared_ptr<platform::Timer> ticker;
    std::function<void(platform::SteadyClock::time_point)> tick =
        [&](platform::SteadyClock::time_point due) {
            const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
                platform::SteadyClock::now() - due);
            worst = std::max<std::int64_t>(worst, late.count());
            ticker = mainQueue->postAfter(
                10ms, [&, next = platform::SteadyClock::now() + 10ms] { tick(next); });
        };
    std::promise<void> ended;
    ListenerRegistration registration;
    const auto start = platform::SteadyClock::now();
    mainQueue->sync([&] {
        store->setPersistenceEnabled(false);
        tick(platform::SteadyClock::now());
        registration = store->addCollectionListener(
            *DocumentPath::parse("flood"), false, [&](const auto& snapshot, const auto&) {
                if (!snapshot || figures.ended)
                    return;
                ++figures.snapshots;
                for (const auto& document : snapshot->documents)
                    if (document.documentID() == "end") {
                        figures.ended = true;
                        ended.set_value();
                    }
            });
    });
    ended.get_future().wait_for(300s);
    figures.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::SteadyClock::now() - start);
    mainQueue->sync([&] {
        ticker->invalidate();
        registration.remove();
        store.reset();
    });
    mainQueue->stop();
    figures.worst = std::chrono::milliseconds(worst.load());
    return figures;
}

} // namespace

int main() {
    const std::pair<const char*, std::string> floods[] = {
        {"200,000 empty state events", stateFlood()},
        {"20,000 change events", changeFlood()},
    };
    // Every child before any thread of this process exists.
    Server servers[2];
    for (int i = 0; i < 2; ++i)
        servers[i] = serve(floods[i].second);

    bool within = true;
    for (int i = 0; i < 2; ++i) {
        const auto figures = measure(servers[i].port);
        ::kill(servers[i].child, SIGTERM);
        ::waitpid(servers[i].child, nullptr, 0);
        const bool onTime = figures.ended && figures.worst <= latenessLimit;
        within &= onTime;
        std::printf("%-28s %s in %6lld ms, %7zu snapshots, latest tick %4lld ms late   (limit "
                    "%lld ms)%s\n",
                    floods[i].first, figures.ended ? "taken" : "NOT taken",
                    static_cast<long long>(figures.took.count()), figures.snapshots,
                    static_cast<long long>(figures.worst.count()),
                    static_cast<long long>(latenessLimit.count()), onTime ? "" : "  OVER");
    }
    return within ? 0 : 1;
}
