// The memory that listen events at the size cap cost the application. A collection listener of
// the production document store (its own decoder queue, persistence off) takes, over loopback,
// state events of exactly HttpDocumentStore::maxEventSize bytes that hold one small document
// and, beside it, a list of empty objects: the text that costs the most memory to decode (close
// to 40 times its size). The events come from a child process, so that only the application's
// side is measured. Printed, beside the resident memory before the first event: the peak while
// one event is taken and what is held 2 s after it, then the same over four events in a row.
// Limits: what stays held within 50 MB of the level before (the goal), and a peak of at most
// 400 MB over it (the decoded list and its growing array, with the event's text in the HTTP
// client, the listener and the decoder beside it). The program ends with status 1 when a
// figure is over its limit.

#include "app/cloud/HttpDocumentStore.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/keychain/SecretStore.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr double heldLimitMB = 50;
constexpr double peakLimitMB = 400;

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) * 1024 / 1e6;
    return 0;
}

// Starts the peak (VmHWM) afresh at the current resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

// A state event of exactly `size` bytes (the lengths of its lines, as the stream's cap counts
// them): the document "pad/n" with the field n = `n`, and a list of empty objects.
std::string padEvent(std::size_t size, int n) {
    const std::string head = "{\"documents\": [{\"name\": \"pad/n\", \"fields\": {\"n\": "
                             "{\"integer\": " +
                             std::to_string(n) + "}}}], \"pad\": [{}";
    const std::size_t fixed = std::string("event: state").size() + std::string("data: ").size() +
                              head.size() + std::string("]}").size();
    std::string data = head;
    data.reserve(size);
    while (fixed + (data.size() - head.size()) + 3 <= size)
        data += ",{}";
    data.append(size - fixed - (data.size() - head.size()), ' ');
    return "event: state\ndata: " + data + "]}\n\n";
}

// The child: answers each request on `listener` with an event stream (no length, until the
// connection closes): the empty state, then a pad event for each byte read from `control`.
[[noreturn]] void serve(int listener, int control) {
    const int client = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::read(client, buffer, sizeof buffer);
        if (got <= 0)
            std::_Exit(1);
        request.append(buffer, std::size_t(got));
    }
    writeAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
                     "close\r\n\r\nretry: 60000\n\nevent: state\ndata: {\"documents\": []}\n\n");
    unsigned char n = 0;
    while (::read(control, &n, 1) == 1)
        if (!writeAll(client, padEvent(HttpDocumentStore::maxEventSize, n)))
            std::_Exit(1);
    std::_Exit(0);
}

} // namespace

int main() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int control[2];
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listener, 4) ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) ||
        ::pipe2(control, O_CLOEXEC)) {
        std::perror("bench_cloud_memory: the stand-in server");
        return 2;
    }
    // Before any thread of this process exists.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(control[1]);
        serve(listener, control[0]);
    }
    ::close(listener);
    ::close(control[0]);

    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    platform::HttpClient http;
    auto keychain = std::make_shared<platform::InMemorySecretStore>();
    keychain->set("CloudDocumentStore", "bench.session", "a session");
    HttpDocumentStore::Options options;
    options.configuration =
        CloudConfiguration{"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "bench"};
    options.executor = mainQueue;
    options.http = &http;
    options.keychain = keychain;
    options.cacheFile = "/nonexistent/CloudDocuments.sqlite"; // persistence is off
    options.backoff = {60s, 60s, 2.0};
    auto store = HttpDocumentStore::create(options);

    std::mutex mutex;
    std::condition_variable changed;
    int snapshots = 0;
    ListenerRegistration registration;
    mainQueue->sync([&] {
        store->setPersistenceEnabled(false);
        registration = store->addCollectionListener(*DocumentPath::parse("pad"), false,
                                                    [&](const auto& snapshot, const auto&) {
                                                        if (!snapshot)
                                                            return;
                                                        std::lock_guard lock(mutex);
                                                        ++snapshots;
                                                        changed.notify_all();
                                                    });
    });
    const auto snapshotsReach = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 120s, [&] { return snapshots >= count; });
    };
    if (!snapshotsReach(1)) {
        std::fprintf(stderr, "bench_cloud_memory: no first snapshot\n");
        return 2;
    }
    std::this_thread::sleep_for(1s);

    const double before = statusMB("VmRSS");
    resetPeak();
    double peakOne = 0;
    double heldOne = 0;
    for (int event = 1; event <= 4; ++event) {
        const unsigned char n = static_cast<unsigned char>(event);
        if (::write(control[1], &n, 1) != 1 || !snapshotsReach(event + 1)) {
            std::fprintf(stderr, "bench_cloud_memory: event %d was not taken\n", event);
            return 2;
        }
        if (event == 1) {
            peakOne = statusMB("VmHWM");
            std::this_thread::sleep_for(2s);
            heldOne = statusMB("VmRSS");
        }
    }
    const double peakFour = statusMB("VmHWM");
    std::this_thread::sleep_for(2s);
    const double heldFour = statusMB("VmRSS");

    mainQueue->sync([&] {
        registration.remove();
        store.reset();
    });
    ::close(control[1]);
    ::waitpid(child, nullptr, 0);

    std::printf("listen events of %zu MiB (a list of empty objects), resident before: %.1f MB\n",
                HttpDocumentStore::maxEventSize >> 20, before);
    const auto line = [&](const char* what, double figure, double limit) {
        std::printf("%-36s %8.1f MB over the level before   (limit %.0f MB)%s\n", what,
                    figure - before, limit, figure - before > limit ? "  OVER" : "");
        return figure - before <= limit;
    };
    bool within = line("peak while one event is taken", peakOne, peakLimitMB);
    within &= line("held 2 s after it", heldOne, heldLimitMB);
    within &= line("peak over four events in a row", peakFour, peakLimitMB);
    within &= line("held 2 s after the four", heldFour, heldLimitMB);
    return within ? 0 : 1;
}
