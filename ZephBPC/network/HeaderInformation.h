#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class HttpHeaders;
}

namespace zephbpc {

// The facts with which the library decides whether its stored inventory is current: the
// headers of a HEAD reply for the stored inventory document, or the attributes of the local
// database file. Every field may be absent.
class HeaderInformation {
public:
    using Date = std::chrono::system_clock::time_point;

    // What the file system says of a file.
    struct FileAttributes {
        std::optional<std::int64_t> size;
        std::optional<Date> creationDate; // absent where the file system keeps none
        std::optional<Date> modificationDate;

        // The attributes of the file at `path`; nothing when it does not exist.
        static std::optional<FileAttributes> ofFile(const std::filesystem::path& path);
    };

    // The plain record: empty texts, length 0, no dates.
    HeaderInformation() = default;

    std::optional<std::string> acceptRanges = std::string(); // "Accept-Ranges"
    std::optional<std::int64_t> contentLength = 0;           // "Content-Length"
    std::optional<std::string> contentType = std::string();  // "Content-Type"
    std::optional<Date> date;                                // "Date"
    std::optional<std::string> etag = std::string();         // "Etag"
    std::optional<Date> lastModified;                        // "Last-Modified"
    std::optional<std::string> server = std::string();       // "Server"

    // The record of a reply's header fields, whose names match without regard to case. A
    // missing field is absent (not empty). Reply fields are texts, so `contentLength` stays
    // absent: the update check takes the size from the local file's record. "Date" and
    // "Last-Modified" are read as HTTP dates (IMF-fixdate, English names, "GMT", "UTC" or a
    // numeric offset) whatever the process locale; a text in another form leaves the field
    // absent.
    static std::shared_ptr<HeaderInformation> fromHeaders(const platform::HttpHeaders& headers);

    // The record of a file: its size, creation and modification dates, and empty texts.
    static std::shared_ptr<HeaderInformation> fromFileAttributes(const FileAttributes& attributes);

    // JSON under the header names; dates as seconds since 1970. Decoding leaves a missing or
    // null key absent and throws platform::json::DecodeError for a mistyped one.
    static std::shared_ptr<HeaderInformation> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // An HTTP date as `fromHeaders` reads it; nothing when the text is not one.
    static std::optional<Date> parseHttpDate(std::string_view text);
};

} // namespace zephbpc
