// The memory that listen events cost the application. A collection listener of the production
// document store (its own decoder queue, persistence off) takes, over loopback, state events
// from a child process, so that only the application's side is measured. Each scenario runs in
// a process of its own and prints, beside the resident memory before its first event, the peak
// while its events are taken and what is held 2 s after:
// - "padding": one event at the size cap (HttpDocumentStore::maxEventSize) holding one small
//   document and, beside it, a list of empty objects (the text that cost the most memory when
//   events were parsed whole, close to 40 times its size);
// - "messages": one event near the cap of ordinary messages (about 1.1 KB each: a title, a body
//   of some 560 characters, two buttons, a date, the version window), taken by an empty
//   listener, which keeps them all;
// - "short": an event of 22 MiB of the shortest messages a service sends (a title, a body of
//   120 characters, the other texts empty or a word): as many as a listener's view takes
//   (HttpDocumentStore::maxCollectionBytes);
// - "small": one event at the cap of documents with one short field each (about 80 bytes),
//   which would need more memory than an event may (HttpDocumentStore::maxEventMemory): it is
//   refused, having cost at most that;
// - "flood" and "flood-messages": 300 events just under the cap (padding), and 300 of 7.9 MiB
//   (the same messages each time), written back to back as fast as loopback takes them; the
//   level before is the one once the listener holds what the first of them brought.
// Limits: a single event taken peaks at most 4 times its size over the level before, a refused
// one at most what an event may need; a flood at most the listener's bound on what waits
// (HttpDocumentStore::maxUnhandledEventBytes) plus 4 times one event; and what stays held 2 s
// after a padding event, a refused one or a flood is within 50 MB of the level before (the
// messages' listener keeps what it took). The program ends with status 1 when a
// figure is over its limit. `bench_cloud_memory <scenario>` runs one.

#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/HttpDocumentStore.h"
#include "bench/cloud/BenchDocumentStore.h"
#include "bench/cloud/BenchEvents.h"
#include "bench/cloud/MemoryScenarios.h"
#include "bench/support/LoopbackServer.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr double heldLimitMB = 50;
using memoryscenarios::mb;
using memoryscenarios::resetPeak;
using memoryscenarios::statusMB;

std::size_t lineSize(const std::string& data) {
    return benchevents::lineSize("state", data);
}

std::string stateEvent(const std::string& data) {
    return benchevents::event("state", data);
}

// A state event of exactly `size` bytes: the document "pad/n" with the field n = `n`, and a list
// of empty objects.
std::string padEvent(std::size_t size, int n) {
    std::string data = "{\"documents\": [" + benchevents::marker("pad", n) + "], \"pad\": [{}";
    data.reserve(size);
    while (lineSize(data) + 3 + 2 <= size)
        data += ",{}";
    data.append(size - lineSize(data) - 2, ' ');
    return stateEvent(data + "]}");
}

using benchevents::text;

std::string message(int n, bool shortest) {
    return benchevents::message("pad", "m" + std::to_string(n), n, shortest);
}

// A state event of messages, as many as fit in `size`; the marker document "pad/n" first.
std::string messagesEvent(std::size_t size, int n, bool shortest) {
    std::string data = "{\"documents\": [" + benchevents::marker("pad", n);
    data.reserve(size);
    for (int i = 0;; ++i) {
        const std::string next = ", " + message(i, shortest);
        if (lineSize(data) + next.size() + 2 > size)
            break;
        data += next;
    }
    return stateEvent(data + "]}");
}

// A state event of documents with one short field, as many as fit in `size`; the marker first.
std::string smallDocumentsEvent(std::size_t size, int n) {
    std::string data = "{\"documents\": [" + benchevents::marker("pad", n);
    data.reserve(size);
    for (int i = 0;; ++i) {
        const std::string next = ", {\"name\": \"pad/s" + std::to_string(i) +
                                 "\", \"fields\": {\"title\": " + text("A short title") + "}}";
        if (lineSize(data) + next.size() + 2 > size)
            break;
        data += next;
    }
    return stateEvent(data + "]}");
}

struct Scenario {
    const char* name;
    std::size_t size; // of each event
    int events;
    // The event numbered n (its marker document holds n).
    std::string (*event)(std::size_t size, int n);
    bool heldIsBounded; // what the listener keeps of it is small
    bool refused = false;
};

const Scenario scenarios[] = {
    {"padding", HttpDocumentStore::maxEventSize, 1, padEvent, true},
    {"messages", HttpDocumentStore::maxEventSize - 4096, 1,
     [](std::size_t size, int n) { return messagesEvent(size, n, false); }, false},
    {"short", std::size_t(22) << 20, 1,
     [](std::size_t size, int n) { return messagesEvent(size, n, true); }, false},
    {"small", HttpDocumentStore::maxEventSize - 4096, 1, smallDocumentsEvent, true, true},
    {"flood", HttpDocumentStore::maxEventSize - 100 * 1024, 300, padEvent, true},
    {"flood-messages", (8 << 20) - 100 * 1024, 300,
     [](std::size_t size, int n) { return messagesEvent(size, n, false); }, false},
};

// The child: answers the first request on `listener` with an event stream: the empty state,
// then, once a byte comes on `control`, the scenario's events back to back.
[[noreturn]] void serve(const Scenario& scenario, int listener, int control) {
    const int client = benchsupport::acceptRequest(listener);
    if (client < 0)
        std::_Exit(1);
    benchsupport::writeAll(
        client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
                "close\r\n\r\nretry: 60000\n\nevent: state\ndata: {\"documents\": []}\n\n");
    // A flood of messages is one event again and again, its marker changed only in the last.
    std::optional<std::string> same;
    unsigned char go = 0;
    for (int n = 1; n <= scenario.events; ++n) {
        // The first event on the first byte, the others on the second.
        if (n <= 2 && ::read(control, &go, 1) != 1)
            std::_Exit(1);
        const bool lastOne = n == scenario.events;
        if (scenario.heldIsBounded)
            same = scenario.event(scenario.size, n);
        else if (!same || lastOne)
            same = scenario.event(scenario.size, n == 1 ? 1 : 2);
        if (!benchsupport::writeAll(client, *same))
            std::_Exit(1);
    }
    // Until the measuring process has gone.
    while (::read(control, &go, 1) == 1) {
    }
    std::_Exit(0);
}

// Runs one scenario in this process; false when a figure is over its limit.
bool measure(const Scenario& scenario) {
    const auto standIn =
        memoryscenarios::startStandIn("bench_cloud_memory", [&](int listener, int control) {
            serve(scenario, listener, control);
        });

    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    platform::HttpClient http;
    auto store = makeBenchDocumentStore(standIn.port, mainQueue, http);

    std::mutex mutex;
    std::condition_variable changed;
    int snapshots = 0;
    std::int64_t last = 0; // the marker's n in the last snapshot
    std::size_t documents = 0;
    std::optional<std::string> error;
    ListenerRegistration registration;
    mainQueue->sync([&] {
        store->setPersistenceEnabled(false);
        registration =
            store->addCollectionListener(*DocumentPath::parse("pad"), false,
                                         [&](const std::optional<QuerySnapshot>& snapshot,
                                             const std::optional<platform::Error>& failure) {
                                             std::lock_guard lock(mutex);
                                             if (failure)
                                                 error = failure->message;
                                             if (!snapshot)
                                                 return;
                                             ++snapshots;
                                             documents = snapshot->documents.size();
                                             for (const auto& change : snapshot->documentChanges)
                                                 if (change.document.documentID() == "n")
                                                     if (const auto* n = change.document.field("n"))
                                                         last = *n->get<std::int64_t>();
                                             changed.notify_all();
                                         });
    });
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 120s, [&] { return snapshots >= 1; })) {
            std::fprintf(stderr, "bench_cloud_memory: no first snapshot\n");
            std::exit(2);
        }
    }
    std::this_thread::sleep_for(1s);

    const unsigned char go = 1;
    // Until the event with the marker is in, or the listener refused it; true when it is in.
    const auto reached = [&](int marker) {
        const auto from = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - from < 20min) {
            {
                std::lock_guard lock(mutex);
                if (last == marker || error)
                    return !error;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    // A flood is measured from where the listener holds what the first event brought.
    if (scenario.events > 1) {
        if (::write(standIn.control, &go, 1) != 1 || !reached(1)) {
            std::fprintf(stderr, "bench_cloud_memory: the first event was not taken\n");
            std::exit(2);
        }
        std::this_thread::sleep_for(1s);
    }
    const double before = statusMB("VmRSS");
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    if (::write(standIn.control, &go, 1) != 1)
        std::exit(2);
    const int lastMarker = scenario.heldIsBounded || scenario.events == 1 ? scenario.events : 2;
    const bool taken = reached(lastMarker);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = statusMB("VmHWM");
    std::this_thread::sleep_for(2s);
    const double held = statusMB("VmRSS");

    mainQueue->sync([&] {
        registration.remove();
        store.reset();
    });
    ::close(standIn.control);
    ::waitpid(standIn.child, nullptr, 0);

    const double size = double(scenario.size) / mb;
    std::printf("%s: %d event%s of %.1f MB%s, taken in %.1f s; resident before: %.1f MB\n",
                scenario.name, scenario.events, scenario.events == 1 ? "" : "s", size,
                documents > 1 ? (" (" + std::to_string(documents - 1) + " messages)").c_str() : "",
                seconds, before);
    if (taken == scenario.refused) {
        std::printf("  %s\n", taken ? "taken, where it should have been refused"
                                    : ("refused: " + error.value_or("not taken in time")).c_str());
        return false;
    }
    if (!taken)
        std::printf("  refused, as it should: %s\n", error->c_str());
    const double peakLimit =
        scenario.refused       ? double(HttpDocumentStore::maxEventMemory) / mb
        : scenario.events == 1 ? 4 * size
                               : double(HttpDocumentStore::maxUnhandledEventBytes) / mb + 4 * size;
    const auto line = [&](const char* what, double figure, std::optional<double> limit) {
        std::printf("  %-26s %8.1f MB over the level before (%.2f times the event)", what,
                    figure - before, (figure - before) / size);
        if (limit)
            std::printf("   limit %.0f MB%s", *limit, figure - before > *limit ? "  OVER" : "");
        std::printf("\n");
        return !limit || figure - before <= *limit;
    };
    bool within = line("peak", peak, peakLimit);
    within &= line("held 2 s after", held,
                   scenario.heldIsBounded ? std::optional(heldLimitMB) : std::nullopt);
    return within;
}

} // namespace

int main(int argc, char** argv) {
    return memoryscenarios::run(argc, argv, "bench_cloud_memory",
                                std::vector<Scenario>(std::begin(scenarios), std::end(scenarios)),
                                measure);
}
