// A flood of listen events over the transport of a real deployment: TLS through a front end
// (devservice::TlsFrontEnd, nghttpx) that offers HTTP/2 ("h2"), or HTTP/1.1 alone ("http1.1").
// The production document store (its own decoder queue, persistence off) listens, on one HTTP
// client that trusts the front end's throwaway CA, to four collections of a stand-in service in
// a child process behind the front end. The first stream opens alone and the others once it is
// up, as in the application, whose earlier requests have opened the connection by then (a client
// that streams over HTTP/2 carries all four on it). Three stay quiet (a comment every 3 s); the
// fourth, after its first state, brings 60 change events of 7.9 MiB back to back, as fast as the
// connection takes them. Each adds a marker document of its own and repeats the same messages
// (about 800 bytes each), so the listener keeps one copy of those and a marker for every event it
// took. Its listener keeps the main queue busy 300 ms a snapshot, about what the application's
// message listener takes to store that many messages when they change, and a small request goes
// every 250 ms on the same client. Each scenario runs in a process of its own and prints the
// protocol the front end served the flood over, the connections the four streams took, how many of
// the 60 events the listener kept, the small requests answered and their protocol, the resident
// memory once it holds what the first event brought (the level before), the peak while the others
// are taken and what is held 2 s after. Limits: all 60 kept, and a peak of at most the listener's
// bound on what waits (HttpDocumentStore::maxUnhandledEventBytes) plus 4 times one event over the
// level before. The program ends with status 1 when a figure is over its limit.
// `bench_cloud_front_end <scenario>` runs one.

#include "app/cloud/HttpDocumentStore.h"
#include "bench/cloud/BenchDocumentStore.h"
#include "bench/support/LoopbackServer.h"
#include "bench/support/ProcessMemory.h"
#include "devservice/TlsFrontEnd.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int floodEvents = 60;
constexpr std::size_t eventSize = (8 << 20) - 100 * 1024; // 7.9 MiB
constexpr int quietStreams = 3;
// No event taken for this long: the flood is over, whatever it left.
constexpr auto stalled = 90s;
// How long the application's message listener takes to store one event's messages (some
// 10,000) when they changed: bench_cloud's ListenerFirstSnapshot stores 5,000 in about 135 ms.
constexpr auto takingTime = 300ms;

struct Scenario {
    const char* name;
    bool http2;
};

const Scenario scenarios[] = {{"h2", true}, {"http1.1", false}};

// The messages that each event of the flood repeats: ", " and a document, as many as fit
// beside the event's other text in `eventSize`.
std::string repeatedMessages() {
    std::string body;
    while (body.size() < 560)
        body += "Velmora now connects faster on networks that change often. ";
    body.resize(560);
    const std::string fields =
        R"("title": {"string": "News about your VPN service"}, "message": {"string": ")" + body +
        R"("}, "category": {"string": "news"}, "type": {"string": "temporary"}, )"
        R"("created_at": {"timestamp": {"seconds": 1700000000, "nanos": 0}}, )"
        R"("app_version_from": {"string": "1"}, "app_version_to": {"string": "9"})";
    constexpr std::size_t frame = 200; // the event's lines and its marker, generously
    std::string messages;
    messages.reserve(eventSize);
    for (int i = 0;; ++i) {
        const std::string next =
            R"(, {"name": "pad/m)" + std::to_string(i) + R"(", "fields": {)" + fields + "}}";
        if (messages.size() + next.size() + frame > eventSize)
            return messages;
        messages += next;
    }
}

std::string floodEvent(int n, const std::string& messages) {
    const std::string id = std::to_string(n);
    return "event: changes\ndata: {\"documents\": [{\"name\": \"pad/e" + id +
           "\", \"fields\": {\"n\": {\"integer\": " + id + "}}}" + messages +
           "], \"removed\": []}\n\n";
}

// The stand-in service (a child process): every listen request gets an event stream that opens
// with the empty state. The flood's ("/listen/pad") then brings its first event once a byte comes
// on `go`, and the others on the second; the others stay open with a comment every 3 s.
[[noreturn]] void serve(int listener, int go) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A stream the front end closes ends its own thread only.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string messages = repeatedMessages();
    const auto stream = [&messages, go](int client, bool flood) {
        if (!benchsupport::writeAll(
                client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
                        "close\r\n\r\nretry: 60000\n\nevent: state\ndata: {\"documents\": []}\n\n"))
            return;
        unsigned char byte = 0;
        for (int n = 1; flood && n <= floodEvents; ++n)
            if ((n <= 2 && ::read(go, &byte, 1) != 1) ||
                !benchsupport::writeAll(client, floodEvent(n, messages)))
                return;
        while (benchsupport::writeAll(client, ": keep-alive\n\n"))
            std::this_thread::sleep_for(3s);
    };
    for (;;) {
        std::string head;
        const int client = benchsupport::acceptRequest(listener, &head);
        if (client < 0)
            continue; // a connection closed before its request
        if (head.find("/listen/") == std::string::npos) {
            benchsupport::writeAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                           "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
            ::close(client);
            continue;
        }
        const bool flood = head.find("/listen/pad ") != std::string::npos;
        std::thread(stream, client, flood).detach();
    }
}

struct Listening {
    std::mutex mutex;
    int kept = 0;             // markers in the flood listener's latest snapshot
    std::size_t messages = 0; // the other documents in it
    std::chrono::steady_clock::time_point lastTaken = std::chrono::steady_clock::now();
    int quietUp = 0; // quiet listeners that had their first snapshot and no error since
    std::vector<std::string> errors;
    // The small requests beside the flood.
    int answered = 0;
    int failed = 0;
    std::chrono::milliseconds slowest{};
};

bool measure(const Scenario& scenario) {
    const auto listener = benchsupport::listenOnLoopback();
    int go[2];
    if (listener.fd < 0 || ::pipe2(go, O_CLOEXEC)) {
        std::perror("bench_cloud_front_end: the stand-in service");
        std::exit(2);
    }
    // Before any thread of this process exists.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        serve(listener.fd, go[0]);
    }
    ::close(listener.fd);
    ::close(go[0]);
    const auto finish = [&](bool within) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return within;
    };
    std::optional<devservice::TlsFrontEnd> front;
    // Ends the measuring process early, leaving nothing behind.
    const auto fail = [&] {
        front.reset();
        finish(false);
        std::exit(2);
    };

    try {
        front.emplace(devservice::TlsFrontEnd::Options{listener.port, scenario.http2});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cloud_front_end: %s\n", e.what());
        fail();
    }
    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    platform::HttpClient http;
    http.setExtraCaFile(front->caFile());
    auto store = makeBenchDocumentStore(front->baseUrl(), mainQueue, http);

    Listening listening;
    std::vector<ListenerRegistration> registrations;
    const auto listenToFlood = [&] {
        registrations.push_back(store->addCollectionListener(
            *DocumentPath::parse("pad"), false,
            [&](const std::optional<QuerySnapshot>& snapshot,
                const std::optional<platform::Error>& failure) {
                // The main queue is busy as long as the application's message listener would be.
                if (snapshot)
                    std::this_thread::sleep_for(takingTime);
                std::lock_guard lock(listening.mutex);
                if (failure)
                    listening.errors.push_back(failure->message);
                if (!snapshot)
                    return;
                int markers = 0;
                for (const auto& document : snapshot->documents)
                    markers += document.documentID().starts_with("e");
                listening.messages = snapshot->documents.size() - std::size_t(markers);
                if (markers > listening.kept)
                    listening.lastTaken = std::chrono::steady_clock::now();
                listening.kept = markers;
            }));
    };
    const auto listenQuietly = [&](int i) {
        registrations.push_back(store->addCollectionListener(
            *DocumentPath::parse("quiet" + std::to_string(i)), false,
            [&, first = true](const std::optional<QuerySnapshot>& snapshot,
                              const std::optional<platform::Error>& failure) mutable {
                std::lock_guard lock(listening.mutex);
                if (failure) {
                    listening.errors.push_back(failure->message);
                    listening.quietUp -= first ? 0 : 1;
                    first = true;
                } else if (snapshot && first) {
                    ++listening.quietUp;
                    first = false;
                }
            }));
    };
    // Until `done` holds, or nothing more was taken for a while.
    const auto waitFor = [&](auto done) {
        for (;;) {
            {
                std::lock_guard lock(listening.mutex);
                if (done() || std::chrono::steady_clock::now() - listening.lastTaken > stalled)
                    return done();
            }
            std::this_thread::sleep_for(5ms);
        }
    };
    // As in the application, whose first requests have opened the connection by the time it
    // listens: the other streams come once the first one's is up, and HTTP/2 carries them all
    // on it.
    mainQueue->sync([&] {
        store->setPersistenceEnabled(false);
        listenQuietly(1);
    });
    waitFor([&] { return listening.quietUp == 1; });
    mainQueue->sync([&] {
        for (int i = 2; i <= quietStreams; ++i)
            listenQuietly(i);
        listenToFlood();
    });
    const unsigned char byte = 1;
    if (!waitFor([&] { return listening.quietUp == quietStreams; }) ||
        ::write(go[1], &byte, 1) != 1 || !waitFor([&] { return listening.kept == 1; })) {
        std::fprintf(stderr, "bench_cloud_front_end: %s: the streams did not open\n%s",
                     scenario.name, front->errors().c_str());
        fail();
    }
    std::this_thread::sleep_for(1s);

    const double before = benchsupport::statusMB("VmRSS");
    benchsupport::resetPeak();
    const auto start = std::chrono::steady_clock::now();
    if (::write(go[1], &byte, 1) != 1) {
        fail();
    }
    // A small request every 250 ms on the same client, as the application's others.
    std::atomic<bool> flooding = true;
    std::thread beside([&] {
        while (flooding) {
            platform::HttpRequest request;
            request.url = front->baseUrl() + "/v1/projects/bench/ping";
            const auto sent = std::chrono::steady_clock::now();
            http.send(request, nullptr, [&listening, sent](platform::HttpResult result) {
                std::lock_guard lock(listening.mutex);
                (result.succeeded() && result.response.status == 200 ? listening.answered
                                                                     : listening.failed)++;
                listening.slowest = std::max(listening.slowest,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - sent));
            });
            std::this_thread::sleep_for(250ms);
        }
    });
    waitFor([&] { return listening.kept == floodEvents; });
    flooding = false;
    beside.join();
    const double peak = benchsupport::statusMB("VmHWM");
    std::this_thread::sleep_for(2s);
    const double held = benchsupport::statusMB("VmRSS");

    std::lock_guard lock(listening.mutex);
    const double seconds = std::chrono::duration<double>(listening.lastTaken - start).count();
    std::string protocol = "none";
    std::set<std::string> besideProtocols;
    std::set<int> connections;
    for (const auto& entry : front->served()) {
        if (entry.path.ends_with("/listen/pad"))
            protocol = entry.protocol;
        if (entry.path.find("/listen/") != std::string::npos)
            connections.insert(entry.clientPort);
        if (entry.path.ends_with("/ping"))
            besideProtocols.insert(entry.protocol);
    }
    std::string pinged;
    for (const auto& name : besideProtocols)
        pinged += (pinged.empty() ? "" : " and ") + name;
    std::printf("%s: %d events of %.1f MiB (%zu messages each) over %s (%d streams on %zu "
                "connection%s), the last taken after %.1f s; resident before: %.1f MB\n",
                scenario.name, floodEvents, double(eventSize) / (1 << 20), listening.messages,
                protocol.c_str(), quietStreams + 1, connections.size(),
                connections.size() == 1 ? "" : "s", seconds, before);
    std::printf("  quiet streams up at the end: %d of %d; beside the flood %d small requests "
                "answered over %s (the slowest in %lld ms), %d failed\n",
                listening.quietUp, quietStreams, listening.answered,
                pinged.empty() ? "none" : pinged.c_str(),
                static_cast<long long>(listening.slowest.count()), listening.failed);
    for (std::size_t i = 0; i < listening.errors.size() && i < 5; ++i)
        std::printf("  listener error: %s\n", listening.errors[i].c_str());
    const double limit = double(HttpDocumentStore::maxUnhandledEventBytes + 4 * eventSize) / 1e6;
    const bool allKept = listening.kept == floodEvents;
    const bool peakWithin = peak - before <= limit;
    std::printf("  %-16s %8d of %d%s\n", "kept", listening.kept, floodEvents,
                allKept ? "" : "  LOST");
    std::printf("  %-16s %8.1f MB over the level before   limit %.0f MB%s\n", "peak", peak - before,
                limit, peakWithin ? "" : "  OVER");
    std::printf("  %-16s %8.1f MB over the level before\n", "held 2 s after", held - before);

    mainQueue->sync([&] {
        for (auto& registration : registrations)
            registration.remove();
        store.reset();
    });
    return finish(allKept && peakWithin);
}

} // namespace

int main(int argc, char** argv) {
    // As the application sets it (app/main.cpp): blocks of 1 MiB or more are mappings of their
    // own, given back when freed.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    bool within = true;
    bool found = false;
    for (const auto& scenario : scenarios) {
        if (argc > 1 && std::strcmp(argv[1], scenario.name) != 0)
            continue;
        found = true;
        // Each in a process of its own: its level before is the program's, not what an earlier
        // scenario left.
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            const bool ok = measure(scenario);
            std::fflush(stdout);
            std::_Exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        within &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!found)
        std::fprintf(stderr, "bench_cloud_front_end: no scenario \"%s\"\n", argv[1]);
    return found && within ? 0 : found ? 1 : 2;
}
