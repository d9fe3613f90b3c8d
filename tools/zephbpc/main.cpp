// zephbpc: the inventory library from the command line, for development and checks.
//   zephbpc apply --data DIR [--no-keychain] FILE        stores FILE in full
//   zephbpc apply-delta --data DIR [--no-keychain] FILE  applies FILE as a delta
//   zephbpc query --data DIR OPERATION [ARGS...]         prints a query's answer as JSON
//   zephbpc sync --data DIR SERVICE_URL                  starts the library against a service
//                                                        and waits for its first inventory run
// FILE is an inventory document, bare or in its reply envelope; an envelope must pass the
// inventory API's reply check (response code 1 or 10011, a body), or nothing is stored.
// --no-keychain keeps default accounts' VPN passwords in memory only (they are not stored).
// Standard output carries only the JSON answers; the library's diagnostic lines go to standard
// error. Exit status 0 on success, 1 when the store or the query failed (its error printed as
// JSON), 2 on bad arguments or an unreadable file.
#include "ZephBPC/api/ZephBPCManager.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephCore/ZephConfiguration.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/json/FileDump.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"
#include "platform/keychain/KeychainWrapper.h"
#include "tools/zephbpc/QueryTable.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::json::Json;

int usage() {
    std::fputs("usage: zephbpc apply --data DIR [--no-keychain] FILE\n"
               "       zephbpc apply-delta --data DIR [--no-keychain] FILE\n"
               "       zephbpc query --data DIR OPERATION [ARGS...]\n"
               "       zephbpc sync --data DIR SERVICE_URL\n",
               stderr);
    return 2;
}

struct Options {
    std::string command;
    std::string data;
    bool noKeychain = false;
    std::vector<std::string> rest;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    Options options;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc && options.rest.empty())
            options.data = argv[++i];
        else if (arg == "--no-keychain" && options.rest.empty())
            options.noKeychain = true;
        else
            options.rest.push_back(arg);
    }
    if (options.data.empty() || options.rest.empty())
        return std::nullopt;
    return options;
}

// Standard output as it was when the program started: the answers go there, while the
// library's diagnostic lines (written to the process's standard output) go to standard error.
FILE* answers = stdout;

// Ends an answer's line and sends it.
void endAnswer() {
    std::fputc('\n', answers);
    std::fflush(answers);
}

void printAnswer(const Json& answer, int indent = -1) {
    platform::json::dumpTo(answers, answer, indent);
    endAnswer();
}

Json errorJson(const zephbpc::ZephExceptionPtr& error) {
    return zephbpctool::QueryAnswer{nullptr, error}.toJson();
}

int store(zephbpc::ZephBPCManager& manager, const Options& options, bool delta) {
    if (options.rest.size() != 1)
        return usage();
    const std::string& file = options.rest.front();
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "zephbpc: cannot read %s\n", file.c_str());
            return 2;
        }
        text = std::move(read).str();
    }
    const auto outcome = manager.storeInventoryDocument(std::move(text), delta);
    if (outcome.unreadable) {
        std::fprintf(stderr, "zephbpc: %s\n", outcome.unreadable->c_str());
        return 2;
    }
    if (outcome.refused) {
        // Refused as a download with that reply would be: the stored inventory stays.
        Json refused = {{"errorCode", outcome.refused->errorCode}};
        refused["errorMessage"] =
            outcome.refused->errorMessage ? Json(*outcome.refused->errorMessage) : Json(nullptr);
        printAnswer(refused);
        return 1;
    }
    if (outcome.error) {
        printAnswer(errorJson(outcome.error));
        return 1;
    }
    return 0;
}

int query(platform::RunLoop& loop, zephbpc::ZephBPCManager& manager, const Options& options) {
    const zephbpctool::Query* found = zephbpctool::findQuery(options.rest.front());
    const std::vector<std::string> arguments(options.rest.begin() + 1, options.rest.end());
    if (!found || arguments.size() != found->arguments.size()) {
        std::fputs("zephbpc: unknown operation or wrong number of arguments; operations:\n",
                   stderr);
        for (const auto& each : zephbpctool::queries())
            std::fprintf(stderr, "  %s (%zu)\n", each.name.c_str(), each.arguments.size());
        return 2;
    }
    std::optional<zephbpctool::QueryAnswer> answered;
    try {
        found->run(manager, arguments,
                   [&answered](zephbpctool::QueryAnswer answer) { answered = std::move(answer); });
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "zephbpc: %s\n", error.what());
        return 2;
    }
    if (!loop.runUntil([&] { return answered.has_value(); }, platform::SteadyClock::now() + 30s)) {
        std::fputs("zephbpc: no answer\n", stderr);
        return 1;
    }
    const auto& result = *answered;
    // The models written as they are (no JSON tree of them); an error as its JSON.
    if (result.error || !result.models) {
        printAnswer(result.toJson(), 2);
    } else {
        {
            platform::json::JsonWriter writer(answers, 2);
            result.models->write(writer);
        }
        endAnswer();
    }
    return result.error ? 1 : 0;
}

// Starts the library as the application does (secret key from the keys file, token, download)
// against the service at `url` (API below "/api/", object storage below "/bpc") and reports how
// its first inventory run ended.
int sync(const Options& options, const std::shared_ptr<platform::RunLoop>& loop) {
    if (options.rest.size() != 1)
        return usage();
    std::string url = options.rest.front();
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = VelmoraKeys().zephSecretKeyMac();
    configuration->baseUrl = url + "/api/";

    // The observer runs on the main queue, one event after another.
    std::optional<zephbpc::ZephBPCManager::RunEvent> firstRun;
    zephbpc::ZephBPCManager::Environment environment{loop, options.data};
    environment.objectStorageBaseUrl = url + "/bpc";
    environment.runObserver = [&firstRun](const zephbpc::ZephBPCManager::RunEvent& e) {
        if (e.kind == zephbpc::ZephBPCManager::RunEvent::Kind::runFinished && !firstRun)
            firstRun = e;
    };
    auto manager = zephbpc::ZephBPCManager::sharedInstanceWith(configuration, environment);
    if (!manager)
        return 1; // the library said why
    if (!loop->runUntil([&] { return firstRun.has_value(); },
                        platform::SteadyClock::now() + 120s)) {
        std::fputs("zephbpc: the inventory run did not end\n", stderr);
        return 1;
    }
    const auto event = *firstRun;
    manager.reset();
    zephbpc::ZephBPCManager::shutdown();
    Json answer = {{"source", event.source}};
    if (event.error)
        answer["error"] = errorJson(event.error);
    printAnswer(answer, 2);
    return event.error ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // One heap for every thread: the library's thread does the work while this one waits, and
    // a heap of its own would grow page by page (a system call for each page).
    ::mallopt(M_ARENA_MAX, 1);
    const auto options = parse(argc, argv);
    if (!options)
        return usage();
    std::fflush(stdout);
    if (const int kept = ::dup(STDOUT_FILENO); kept >= 0) {
        if (FILE* out = ::fdopen(kept, "w")) {
            // Answers run to hundreds of kilobytes: written in blocks of a few pages.
            static char buffer[1 << 14];
            std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
            answers = out;
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
        }
    }
    if (options->noKeychain)
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());

    // The main queue is this thread, run while it waits for the library.
    auto loop = std::make_shared<platform::RunLoop>();
    if (options->command == "sync")
        return sync(*options, loop);
    auto manager = zephbpc::ZephBPCManager::openOffline({loop, options->data});
    if (options->command == "apply")
        return store(*manager, *options, false);
    if (options->command == "apply-delta")
        return store(*manager, *options, true);
    if (options->command == "query")
        return query(*loop, *manager, *options);
    return usage();
}
