#pragma once

#include "app/cloud/HttpDocumentStore.h"
#include "platform/http/HttpClient.h"
#include "platform/keychain/SecretStore.h"

#include <chrono>
#include <memory>
#include <string>

// The production document store of a benchmark, signed in already, its persistence off, talking
// to a stand-in server at `baseUrl`; a reconnection waits a minute.
inline std::shared_ptr<HttpDocumentStore>
makeBenchDocumentStore(const std::string& baseUrl, std::shared_ptr<platform::Executor> mainQueue,
                       platform::HttpClient& http) {
    using namespace std::chrono_literals;
    auto keychain = std::make_shared<platform::InMemorySecretStore>();
    keychain->set("CloudDocumentStore", "bench.session", "a session");
    HttpDocumentStore::Options options;
    options.configuration = CloudConfiguration{baseUrl, "bench"};
    options.executor = std::move(mainQueue);
    options.http = &http;
    options.keychain = keychain;
    options.cacheFile = "/nonexistent/CloudDocuments.sqlite"; // persistence is off
    options.backoff = {60s, 60s, 2.0};
    return HttpDocumentStore::create(options);
}

// The same, over plain HTTP on a loopback port.
inline std::shared_ptr<HttpDocumentStore>
makeBenchDocumentStore(int port, std::shared_ptr<platform::Executor> mainQueue,
                       platform::HttpClient& http) {
    return makeBenchDocumentStore("http://127.0.0.1:" + std::to_string(port), std::move(mainQueue),
                                  http);
}
