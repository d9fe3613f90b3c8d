#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

// The start of a text, cut after a number of user-perceived characters (Unicode extended
// grapheme clusters: an emoji with its modifiers, a letter with its combining marks and a CR LF
// pair each count as one).
struct GraphemePrefix {
    std::size_t bytes = 0;     // the UTF-8 length of the prefix
    std::size_t graphemes = 0; // the characters it holds (at most the limit)
    bool whole = true;         // the prefix is the whole text
};

// The longest prefix of the UTF-8 `text` with at most `limit` characters. Only the prefix and
// the one character after it are examined, so a long text costs no more than a short one.
// Malformed UTF-8 counts each bad byte as one character.
GraphemePrefix graphemePrefix(std::string_view text, std::size_t limit);

// The number of characters in the UTF-8 `text`.
std::size_t graphemeCount(std::string_view text);

// True when the UTF-8 `text` holds nothing but white space and line breaks (Unicode's
// White_Space, so also no-break and ideographic spaces); also for the empty text.
bool isBlank(std::string_view text);

} // namespace platform::text
