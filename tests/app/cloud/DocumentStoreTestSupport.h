#pragma once

#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/HttpDocumentStore.h"
#include "devservice/routes/CloudDocuments.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/support/WriteLock.h"

#include <atomic>

namespace cloudtest {

using namespace std::chrono_literals;

// "added a", "modified b", "removed c" for each change of a snapshot.
inline std::vector<std::string> changes(const QuerySnapshot& snapshot) {
    std::vector<std::string> list;
    for (const auto& change : snapshot.documentChanges) {
        const char* kind = change.type == DocumentChange::Type::Added      ? "added "
                           : change.type == DocumentChange::Type::Modified ? "modified "
                                                                           : "removed ";
        list.push_back(kind + change.document.documentID());
    }
    return list;
}

// Every callback of one listener.
template <class Snapshot> struct Received {
    std::vector<Snapshot> snapshots;
    std::vector<platform::Error> errors;

    auto handler() {
        return [this](const std::optional<Snapshot>& snapshot,
                      const std::optional<platform::Error>& error) {
            if (snapshot)
                snapshots.push_back(*snapshot);
            if (error)
                errors.push_back(*error);
        };
    }
};

// A cloud test with the production document store talking to the test's devservice.
class DocumentStoreTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        store = makeStore(service.url("/cloud"));
    }

    void TearDown() override {
        store.reset();
        CloudTest::TearDown();
    }

    // `adjust` changes the test's options before the store is made.
    std::shared_ptr<HttpDocumentStore>
    makeStore(const std::string& hostURL,
              const std::function<void(HttpDocumentStore::Options&)>& adjust = {}) {
        HttpDocumentStore::Options options;
        options.configuration = CloudConfiguration{hostURL, devservice::CloudDocuments::projectId};
        options.executor = executor;
        options.http = &http;
        options.cacheFile = cacheFile();
        options.keychain = keychain;
        options.timeout = 5s;
        options.backoff = {200ms, 2s, 2.0};
        if (adjust)
            adjust(options);
        auto made = HttpDocumentStore::create(options);
        made->configure();
        return made;
    }

    std::filesystem::path cacheFile() const {
        return home.path() / "data" / "cache" / "CloudDocuments.sqlite";
    }

    // An address where nothing answers: the network is gone.
    static std::string unreachableHost() {
        return "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/cloud";
    }

    devservice::CloudDocuments& cloud() { return service.state<devservice::CloudDocuments>(); }

    // Answers each listen request of the collection `target` with the event stream text that
    // `events` gives at that moment, then ends the stream (as a server that misbehaves might).
    // `written`, if given, counts the streams whose text has been written whole.
    void serveEvents(const std::string& target, std::function<std::string()> events,
                     std::shared_ptr<std::atomic<std::size_t>> written = nullptr) {
        service.addRoute(
            {.method = "GET",
             .path = std::string("/cloud/v1/projects/") + devservice::CloudDocuments::projectId +
                     "/listen/" + target,
             .handler = [events = std::move(events), written](const devservice::Request&) {
                 devservice::Response response;
                 response.contentType = "text/event-stream";
                 response.stream = [text = events(),
                                    written](const devservice::StreamWriter& write) {
                     write(text);
                     if (written)
                         ++*written;
                     return false;
                 };
                 return response;
             }});
    }

    void put(const std::string& path, const DocumentData& fields) {
        cloud().setDocument(path, DocumentWireFormat::encodeFields(fields));
    }

    std::optional<platform::Error> signIn(std::shared_ptr<HttpDocumentStore> target = nullptr,
                                          std::optional<std::string> token = std::nullopt) {
        auto& into = target ? *target : *store;
        std::optional<std::optional<platform::Error>> outcome;
        into.signInWithCustomToken(token.value_or(cloud().issueCustomToken("u1")),
                                   [&](const std::optional<platform::Error>& error) {
                                       EXPECT_TRUE(executor->isCurrent());
                                       outcome = error;
                                   });
        EXPECT_TRUE(pump([&] { return outcome.has_value(); }));
        return outcome ? *outcome : platform::Error("test", 0, "no completion");
    }

    // Runs the main queue, moving its clock on while nothing happens (reconnection timers),
    // until the condition holds.
    bool pump(const std::function<bool()>& done, int rounds = 60) {
        for (int i = 0; i < rounds; ++i) {
            if (executor->runUntil(done, 150ms))
                return true;
            executor->advance(500ms);
        }
        return done();
    }

    // Runs the main queue for a simulated minute, its clock moving on 0.5 s at a time.
    void runAMinute() {
        for (int step = 0; step < 120; ++step) {
            executor->runUntil([] { return false; }, std::chrono::milliseconds(20));
            executor->advance(std::chrono::milliseconds(500));
        }
    }

    // Runs the main queue for a while so that anything unexpected has a chance to arrive.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            executor->runUntil([] { return false; }, 100ms);
            executor->advance(500ms);
        }
    }

    std::shared_ptr<HttpDocumentStore> store;
};

} // namespace cloudtest
