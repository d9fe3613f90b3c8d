/*
 * Scans the text once from left to right and collects a view for each stretch between separators,
 * copying no characters.
 */
#include "platform/text/Split.h"

namespace platform {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // On the last piece `end` is npos, so the count is larger than what is left and substr
        // stops at the end of the text.
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

} // namespace platform
