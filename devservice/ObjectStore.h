#pragma once

#include "devservice/Route.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace devservice {

struct StoredObject {
    std::string body;
    std::chrono::system_clock::time_point lastModified;
    std::string contentType = "application/json";
};

// The objects of the stand-in object storage, by URL path. Objects put in memory come first;
// otherwise a path is looked up as a file below the data folder (when one is set), with the
// file's modification time as its date. Repeated slashes count as one ("/bpc//config" is
// "/bpc/config"), and no path reaches outside the data folder.
class ObjectStore {
public:
    explicit ObjectStore(std::filesystem::path root = {});

    void put(std::string_view path, std::string body,
             std::chrono::system_clock::time_point lastModified = std::chrono::system_clock::now(),
             std::string contentType = "application/json");
    void remove(std::string_view path);
    std::optional<StoredObject> get(std::string_view path) const;

private:
    std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::map<std::string, StoredObject> objects_;
};

// An object as object storage answers it: the body with Content-Type, Date, Last-Modified, ETag
// and Accept-Ranges (Content-Length follows from the body, also for HEAD).
Response objectResponse(const StoredObject& object);

// An HTTP date (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::chrono::system_clock::time_point time);

} // namespace devservice
