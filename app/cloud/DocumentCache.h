#pragma once

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentSnapshot.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::objectstore::internal {
class SqlConnection;
}

// The on-disk cache of the cloud document database: for each listened document or collection,
// the documents of its last server snapshot, in an SQLite file (mode 0600, in a 0700 folder).
// A listener replays them, marked as from the cache, before (or without) the network. Only a
// cache: a file that cannot be opened or read is replaced by an empty one, and a failed write
// is printed and leaves the previous content. Used on one thread (the main executor).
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
    // Makes these the target's documents, in one transaction.
    void replace(const DocumentPath& target, const std::vector<DocumentSnapshot>& documents);
    // Stores and removes some of the target's documents, in one transaction.
    void apply(const DocumentPath& target, const std::vector<DocumentSnapshot>& stored,
               const std::vector<DocumentPath>& removed);

private:
    void open();
    template <class Body> void write(const char* what, Body body);

    std::filesystem::path file_;
    std::unique_ptr<platform::objectstore::internal::SqlConnection> connection_;
};
