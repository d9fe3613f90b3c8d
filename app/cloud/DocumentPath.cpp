/*
 * Builds paths from text or segments and relates one path to another. parse and child both end in
 * fromSegments, which checks each segment, while parent builds its result directly, since the
 * front of a valid path is valid too.
 */
#include "app/cloud/DocumentPath.h"

#include "platform/text/Split.h"

#include <algorithm>

std::optional<DocumentPath> DocumentPath::fromSegments(std::vector<std::string> segments) {
    if (segments.empty())
        return std::nullopt;
    for (const auto& segment : segments)
        if (!isValidSegment(segment))
            return std::nullopt;
    return DocumentPath(std::move(segments));
}

std::optional<DocumentPath> DocumentPath::parse(std::string_view text) {
    std::vector<std::string> segments;
    for (const auto segment : platform::split(text, '/'))
        segments.emplace_back(segment);
    return fromSegments(std::move(segments));
}

bool DocumentPath::isValidSegment(std::string_view segment) {
    // The length 2 is given because a view made from the literal alone would stop before the NUL,
    // and segments holding one would pass.
    return !segment.empty() && segment.size() <= maxSegmentLength && segment != "." &&
           segment != ".." &&
           segment.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string DocumentPath::string() const {
    std::string text;
    for (const auto& segment : segments_) {
        if (!text.empty())
            text += '/';
        text += segment;
    }
    return text;
}

std::optional<DocumentPath> DocumentPath::child(const std::string& id) const {
    auto segments = segments_;
    segments.push_back(id);
    return fromSegments(std::move(segments));
}

std::optional<DocumentPath> DocumentPath::parent() const {
    if (segments_.size() < 2)
        return std::nullopt;
    return DocumentPath(std::vector<std::string>(segments_.begin(), segments_.end() - 1));
}

bool DocumentPath::isInTarget(const DocumentPath& target) const {
    if (target.isDocument())
        return *this == target;
    // The size test comes first and also keeps std::equal within segments_. With target "nc_mac",
    // "nc_mac/a" matches (2 == 1 + 1), but "nc_mac/a/sub/b" does not (4 segments).
    return segments_.size() == target.segments_.size() + 1 &&
           std::equal(target.segments_.begin(), target.segments_.end(), segments_.begin());
}
