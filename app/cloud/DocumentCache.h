#pragma once

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentSet.h"
#include "app/cloud/DocumentSnapshot.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::objectstore::internal {
class SqlConnection;
}

// The on-disk cache of the cloud document database: for each listened document or collection,
// the documents of the last server snapshot its listener delivered, in an SQLite file (mode
// 0600, in a 0700 folder), and whether that listener ended cleanly, all it delivered written
// (a target counts as in use from its listener's start until then, so that after a kill the
// next start knows that its owner may hold what the cache does not). A listener replays them,
// marked as from the cache, before (or without) the network. Only a
// cache, rebuilt from the cloud: a file that cannot be opened is moved aside and replaced by an
// empty one, and so is a file that SQLite finds damaged later, at once (the run goes on with
// the fresh file, or in memory when none opens). A write that fails otherwise (a full disk)
// leaves the previous content and is printed once, until a write succeeds again. Used on one
// thread (HttpDocumentStore's cache queue, through QueuedDocumentCache).
class DocumentCache {
public:
    explicit DocumentCache(std::filesystem::path file);
    ~DocumentCache();
    DocumentCache(const DocumentCache&) = delete;
    DocumentCache& operator=(const DocumentCache&) = delete;

    const std::filesystem::path& file() const { return file_; }
    bool isAvailable() const { return connection_ != nullptr; }

    // The documents last stored for the target, by path; nothing when it was never stored. A
    // document target holds its document, or none when it did not exist. Rows that no longer
    // decode are left out.
    std::optional<std::vector<DocumentSnapshot>> load(const DocumentPath& target);

    // What a listener of the target starts from.
    struct Replay {
        // The target's documents; none when it was never stored, or when it holds more than a
        // listener takes (more than `maxDocuments`, or taking more than `maxBytes` in memory).
        std::optional<DocumentSet> documents;
        // The last listener of the target ended with everything it delivered stored.
        bool endedCleanly = false;
    };
    // The target's documents for a listener that starts, read up to the limits; unless another
    // listener of it is open already (`first` false), the target counts as in use from now on.
    Replay open(const DocumentPath& target, std::size_t maxDocuments, std::size_t maxBytes,
                bool first);
    // The last write of a listener that ends: its whole view when given, else its changes; with
    // `last` (no other listener of the target is open), the target counts as ended cleanly. In
    // one transaction; false when the write failed.
    bool close(const DocumentPath& target, const std::optional<DocumentSet>& whole,
               const std::vector<DocumentSnapshot>& stored,
               const std::vector<DocumentPath>& removed, bool last);

    // Makes these the target's documents, in one transaction. False when the write failed.
    bool replace(const DocumentPath& target, const DocumentSet& documents);
    // Stores and removes some of the target's documents, in one transaction. False when the
    // write failed, or changed nothing because the target has no stored snapshot (the cache
    // started afresh since): the whole target is to be stored again.
    bool apply(const DocumentPath& target, const std::vector<DocumentSnapshot>& stored,
               const std::vector<DocumentPath>& removed);

private:
    void open();
    // Moves the damaged file aside and goes on with a fresh one (or in memory).
    void startAfresh(const std::string& reason);
    // Runs the body in one transaction; false when it failed.
    template <class Body> bool write(const char* what, Body body);
    // Hands the target's documents (by path, `limit` at most) to `take` until it answers false;
    // false when the target is not stored or cannot be read.
    template <class Take> bool read(const DocumentPath& target, std::size_t limit, Take take);
    static void setEndedCleanly(platform::objectstore::internal::SqlConnection& connection,
                                const std::string& target, bool ended);

    std::filesystem::path file_;
    std::unique_ptr<platform::objectstore::internal::SqlConnection> connection_;
    // A failed write was printed; cleared by the next write that succeeds.
    bool writeFailureSaid_ = false;
};
