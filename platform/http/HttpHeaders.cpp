#include "platform/http/HttpHeaders.h"

namespace platform {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

bool HttpHeaders::namesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& field : fields_)
        if (namesEqual(field.name, name))
            return field.value;
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> result;
    for (const auto& field : fields_)
        if (namesEqual(field.name, name))
            result.push_back(field.value);
    return result;
}

std::string HttpHeaders::canonicalName(std::string_view name) {
    std::string result(name);
    bool startOfWord = true;
    for (char& c : result) {
        c = startOfWord ? upper(c) : lower(c);
        startOfWord = c == '-';
    }
    return result;
}

} // namespace platform
