#pragma once

#include "platform/http/HttpRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The header fields of a response, in the order received, duplicates kept. Names are looked up
// without regard to case.
class HttpHeaders {
public:
    void add(std::string name, std::string value);

    // The first value of the field, or nothing.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of the field, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<HttpHeaderField>& fields() const { return fields_; }
    void clear() { fields_.clear(); }

    // The canonical spelling of a field name, as the platform's URL loading reports it: the
    // first letter and every letter after a hyphen upper case, the rest lower case
    // ("content-length" and "CONTENT-LENGTH" give "Content-Length", "ETag" gives "Etag").
    static std::string canonicalName(std::string_view name);

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<HttpHeaderField> fields_;
};

} // namespace platform
