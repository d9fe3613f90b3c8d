#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path of a document or a collection in the cloud document database: segments separated by
// "/", alternating collection and document names ("users/u1/vpn_accounts/v1" is a document,
// "nc_mac" a collection). A segment is valid when it is non-empty, holds no "/" and no NUL, is
// not "." or "..", and is at most maxSegmentLength bytes long. Only valid paths can be made.
class DocumentPath {
public:
    // Far above any id the service gives (20 characters) or an account's names.
    static constexpr std::size_t maxSegmentLength = 1500;

    // Nothing when a segment is invalid or there are none.
    static std::optional<DocumentPath> fromSegments(std::vector<std::string> segments);
    // The text split at "/"; nothing when it is empty or a segment is invalid.
    static std::optional<DocumentPath> parse(std::string_view text);
    static bool isValidSegment(std::string_view segment);

    const std::vector<std::string>& segments() const { return segments_; }
    // An even number of segments.
    bool isDocument() const { return segments_.size() % 2 == 0; }
    bool isCollection() const { return !isDocument(); }
    // The last segment: a document's id, a collection's name.
    const std::string& lastSegment() const { return segments_.back(); }
    // The segments joined with "/".
    std::string string() const;
    // The path with `id` appended (a document of this collection, or the reverse).
    std::optional<DocumentPath> child(const std::string& id) const;
    // The collection of a document or the document of a sub-collection; nothing at the top.
    std::optional<DocumentPath> parent() const;
    // A document a listener of `target` sees: the target itself when it is a document, else a
    // document directly in the collection.
    bool isInTarget(const DocumentPath& target) const;

    friend bool operator==(const DocumentPath&, const DocumentPath&) = default;

private:
    explicit DocumentPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}
    std::vector<std::string> segments_;
};
