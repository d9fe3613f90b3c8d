#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of an absolute URL (RFC 3986): scheme, authority, path, query items and fragment.
// Parsed parts keep their percent-encoded text, so an address rebuilt without changes reads
// exactly as it was given and existing query items keep their order and spelling. Query items
// and path components added here are percent-encoded: every byte outside the unreserved
// characters (letters, digits, "-", ".", "_", "~") and "!", "$", "'", "(", ")", "*", ",", ":",
// "@", "/" (and "?" in a query) is written as %XX. In a query item that includes "&", "=", "+",
// ";", "#", "%" and white space.
class URLComponents {
public:
    struct QueryItem {
        std::string name;
        std::optional<std::string> value; // nothing: the item has no "=" at all
        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    // Splits an absolute URL: a scheme (a letter, then letters, digits, "+", "-" or ".") and ":",
    // then "//" and an authority (optional), a path, "?" and a query (optional), "#" and a
    // fragment (optional). Nothing when there is no scheme, or when the text holds white space,
    // control characters, non-ASCII bytes, characters that a URL never holds ("\"", "<", ">",
    // "\\", "^", "`", "{", "|", "}"), "[" or "]" outside the authority, a second "#" or a
    // malformed percent escape.
    static std::optional<URLComponents> parse(std::string_view url);

    const std::string& scheme() const { return scheme_; }
    const std::string& percentEncodedPath() const { return path_; }

    // The query items with percent escapes decoded, in order; nothing when the URL has no "?".
    std::optional<std::vector<QueryItem>> queryItems() const;
    // Replaces the query; nothing removes it, an empty list leaves a bare "?".
    void setQueryItems(const std::optional<std::vector<QueryItem>>& items);
    // Appends one item after the existing ones (starting a query when there is none).
    void appendQueryItem(const QueryItem& item);

    // Appends one path component, after a "/" unless the path already ends with one. An empty
    // component changes nothing.
    void appendPathComponent(std::string_view component);

    // The URL text.
    std::string string() const;

private:
    URLComponents() = default;

    std::string scheme_;
    std::optional<std::string> authority_;
    std::string path_;
    std::optional<std::vector<QueryItem>> query_; // percent-encoded names and values
    std::optional<std::string> fragment_;
};
