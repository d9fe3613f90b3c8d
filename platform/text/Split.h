#pragma once

#include <string_view>
#include <vector>

namespace platform {

// The pieces of `text` between the separators, empty ones included ("a//b" gives "a", "", "b";
// "" gives one empty piece). The pieces view `text`.
std::vector<std::string_view> split(std::string_view text, char separator);

} // namespace platform
