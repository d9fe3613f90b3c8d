#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devservice {

// Matches a request path against a route pattern: segments compare exactly, ":name" takes any
// one segment (also an empty one, as in "/bpc//config"), and a final "*" takes the rest.
// Returns the captures, or nothing when the path does not match.
std::optional<std::map<std::string, std::string>> matchPath(std::string_view pattern,
                                                            std::string_view path);

} // namespace devservice
