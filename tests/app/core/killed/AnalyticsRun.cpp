// One run of the program's analytics client, for the rows that kill it: the real client with its
// spool "analytics-events.jsonl" in the folder, delivering to the collector on a main queue of
// its own, until SIGTERM ends it as a quit does (exit status 0).
//
//   analytics-run <folder> <collector URL> <events>
//
// It sends that many "app_launched" events, each with "n" = its number from 0, then flushes at
// once (and every hour after), delivering what an earlier run left before them.

#include "app/core/AnalyticsClient.h"
#include "app/core/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: analytics-run <folder> <collector URL> <events>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    // SIGTERM is waited for below, not taken by its default action.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    auto mainQueue = std::make_shared<platform::SerialQueue>("main");
    MainQueue::install(mainQueue);
    platform::HttpClient http;
    AnalyticsClient::Options options;
    options.token = "run-token";
    options.instanceName = "run";
    options.delivery.collectorURL = argv[2];
    options.delivery.spoolFile = folder / "analytics-events.jsonl";
    options.delivery.executor = mainQueue;
    options.delivery.http = &http;
    options.delivery.flushInterval = 1h;
    auto client = std::make_shared<AnalyticsClient>();
    client->start(options);
    const int events = std::stoi(argv[3]);
    for (int n = 0; n < events; ++n)
        client->send("app_launched", platform::json::Json{{"n", n}});
    if (!client->finishWriting(10s))
        std::printf("analytics-run: the spool was not written in time\n");
    client->flush();
    std::fflush(stdout);

    int signal = 0;
    sigwait(&quit, &signal);
    client->stop(5s);
    mainQueue->stop();
    std::printf("analytics-run: quit\n");
    return 0;
}
