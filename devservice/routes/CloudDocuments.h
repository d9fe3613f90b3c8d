#pragma once

#include "platform/json/Json.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

// The cloud document database as devservice plays it, the shared state of the cloud routes (see
// CloudRoutes.cpp; the wire format is the client's, documented in app/cloud/HttpDocumentStore.h).
// Documents are kept by path ("nc_mac/welcome") as the compact JSON text of their wire form
// {"fields", "name", "update_time"}, at most maxStoredBytes of it in all; every write and
// removal moves a change sequence on and wakes the open event streams. Custom tokens are issued
// here (the account gateway hands one out) and exchanged for sessions, which listening
// requires. Safe from any thread.
class CloudDocuments {
public:
    static constexpr const char* projectId = "velmora-dev";
    // The documents' text in all: one listen event at the client's cap (32 MiB); the largest
    // real collection, the messages, came to 12.8 MB (12,000 ordinary messages).
    static constexpr std::size_t maxStoredBytes = std::size_t(32) << 20;

    using Text = std::shared_ptr<const std::string>;

    // A path of non-empty segments without "." or "..": an even count names a document, an odd
    // count a collection.
    static bool isValidPath(const std::string& path);
    static bool isDocumentPath(const std::string& path);

    // Stores a document with these wire fields and a new update time (later than any before).
    // False, storing nothing, when the documents would come to more than maxStoredBytes.
    bool setDocument(const std::string& path, const platform::json::Json& fields);
    // The same with the fields' compact JSON text.
    bool setDocumentText(const std::string& path, const std::string& fields);
    // Stores a document exactly as given (it may be malformed: tests see how clients cope).
    bool setRawDocument(const std::string& path, const platform::json::Json& document);
    // False when there was none.
    bool removeDocument(const std::string& path);
    std::optional<platform::json::Json> document(const std::string& path) const;
    // The documents directly in a collection, by path.
    std::vector<platform::json::Json> collection(const std::string& path) const;
    // The same as text; none when there is no document.
    Text documentText(const std::string& path) const;
    std::vector<Text> collectionText(const std::string& path) const;

    // Loads every "<path>.json" file below `folder` ({"fields": {...}} in wire form) as the
    // document of that relative path; unreadable files are skipped with a printed line.
    void loadFolder(const std::filesystem::path& folder);
    // The demo documents (a message, troubleshooting texts, dislike reasons), written to
    // `folder` when it does not exist; then the folder is loaded.
    void useFolder(const std::filesystem::path& folder);

    std::string issueCustomToken(const std::string& uid);
    // Accepts custom tokens issued elsewhere too (the logins' tokens of the account server):
    // the check answers the uid of a token it knows.
    void setCustomTokenCheck(std::function<std::optional<std::string>(const std::string&)> check);
    // A new session for a custom token this service issued or the check knows; nothing
    // otherwise.
    std::optional<std::string> signIn(const std::string& customToken);
    bool isValidSession(const std::string& session) const;
    void revokeSession(const std::string& session);
    void revokeAllSessions();

    // What a listener of `target` has to be sent after change `after`.
    struct Delta {
        bool full = false; // the whole target (a first send, or the change log moved past)
        std::vector<Text> documents;      // a document target: none or the document
        std::vector<std::string> removed; // paths (collection targets)
        std::uint64_t sequence = 0;       // the change sent up to
        bool empty() const { return !full && documents.empty() && removed.empty(); }
    };
    Delta changesSince(const std::string& target, std::optional<std::uint64_t> after) const;
    // Waits until a change after `after` or the timeout.
    void waitForChange(std::uint64_t after, std::chrono::milliseconds timeout) const;

    // Ends every open event stream (their clients reconnect).
    void dropStreams();
    std::uint64_t streamEpoch() const;
    // Event streams opened so far, and open now.
    void streamOpened();
    void streamClosed();
    std::size_t streamsOpened() const;
    std::size_t openStreams() const;

private:
    // With the mutex held:
    void changed(const std::string& path);
    // False when it would pass maxStoredBytes; the text it replaced goes to `replaced`.
    bool store(const std::string& path, std::string text, Text& replaced);
    Text find(const std::string& path) const;
    std::vector<Text> findCollection(const std::string& path) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changedCondition_;
    std::map<std::string, Text> documents_;
    std::size_t storedBytes_ = 0;
    std::deque<std::pair<std::uint64_t, std::string>> log_; // the newest changes
    std::uint64_t sequence_ = 0;
    std::int64_t lastUpdateNanos_ = 0;
    std::map<std::string, std::string> customTokens_; // token -> uid
    std::function<std::optional<std::string>(const std::string&)> customTokenCheck_;
    std::map<std::string, std::string> sessions_; // session -> uid
    std::uint64_t epoch_ = 0;
    std::size_t streamsOpened_ = 0;
    std::size_t openStreams_ = 0;
};

} // namespace devservice
