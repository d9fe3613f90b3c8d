/*
 * Keeps objects by path in memory, falls back to files below a root folder, and turns an object
 * into an HTTP response. Paths are normalised in the same way on storing, removing and reading, so
 * different spellings meet at one key. The mutex guards the map alone; files are read without it,
 * so a slow disk does not hold up other callers. Dates are cut to whole seconds, the resolution of
 * an HTTP date.
 */
#include "devservice/ObjectStore.h"

#include "platform/crypto/Crypto.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace devservice {

namespace fs = std::filesystem;

namespace {

// A slash is dropped only when the output already ends in one, so "/a//b/" becomes "/a/b/": the
// trailing slash stays and makes a different key from "/a/b".
std::string normalise(std::string_view path) {
    std::string out;
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

std::chrono::system_clock::time_point wholeSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

} // namespace

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) {}

void ObjectStore::put(std::string_view path, std::string body,
                      std::chrono::system_clock::time_point lastModified, std::string contentType) {
    std::lock_guard lock(mutex_);
    objects_[normalise(path)] =
        StoredObject{std::move(body), wholeSeconds(lastModified), std::move(contentType)};
}

void ObjectStore::remove(std::string_view path) {
    std::lock_guard lock(mutex_);
    objects_.erase(normalise(path));
}

std::optional<StoredObject> ObjectStore::get(std::string_view path) const {
    const std::string key = normalise(path);
    {
        std::lock_guard lock(mutex_);
        if (auto it = objects_.find(key); it != objects_.end())
            return it->second;
    }
    if (root_.empty())
        return std::nullopt;
    // The leading slash has to go: joining root_ with an absolute path would discard root_ and
    // give that path alone.
    const fs::path relative = fs::path(key).relative_path();
    for (const auto& part : relative)
        if (part == ".." || part == ".")
            return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root_, ec);
    const fs::path file = fs::weakly_canonical(root_ / relative, ec);
    if (ec || !fs::is_regular_file(file, ec))
        return std::nullopt;
    // Both paths have their symbolic links resolved by now. A link below the root that leads
    // elsewhere gives a relative path starting with "..", which the check on the request's own
    // segments cannot see.
    const auto rel = file.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // Reads through the buffer, so the state of `in` tested below tells whether the file opened.
    // An empty file sets the fail bit on `text` only and is returned as an empty body.
    text << in.rdbuf();
    if (!in)
        return std::nullopt;
    const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(file, ec));
    return StoredObject{
        text.str(),
        wholeSeconds(std::chrono::time_point_cast<std::chrono::system_clock::duration>(modified)),
        file.extension() == ".json" ? "application/json" : "application/octet-stream"};
}

Response objectResponse(const StoredObject& object) {
    Response response;
    response.contentType = object.contentType;
    response.body = object.body;
    response.headers = {{"Date", httpDate(std::chrono::system_clock::now())},
                        {"Last-Modified", httpDate(object.lastModified)},
                        {"ETag", "\"" + platform::crypto::md5Hex(object.body) + "\""},
                        {"Accept-Ranges", "bytes"}};
    return response;
}

std::string httpDate(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Fixed English names, since strftime would follow the process's locale. tm_wday counts from
    // Sunday as 0, tm_mon from January as 0 and tm_year from 1900: 0, 10 and 94 give "Sun", "Nov"
    // and 1994.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return buffer;
}

} // namespace devservice
