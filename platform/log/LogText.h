#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How many characters of outside text one quote in a log line may hold.
inline constexpr std::size_t excerptLength = 80;

// Outside text (a file's, or a parser's message that quotes one) as a log line quotes it: at
// most `length` characters, then "…" when there was more. A character is a UTF-8 sequence, or a
// byte that is not part of one. What could break or disguise the line is escaped: control
// characters ("\n", "\r", "\t", else "\x1b"), C1 controls, line and paragraph separators and
// bidirectional marks ("\u{202e}"), and bytes that are not UTF-8 ("\xff"); and the backslash
// ("\\"), so that a line feed and the two characters "\n" read apart. Escape outside text once:
// an excerpt passed to `excerpt` again has its backslashes doubled.
std::string excerpt(std::string_view text, std::size_t length = excerptLength);

// A text of our own words and excerpts (whose outside text is escaped already) as one line: what
// `excerpt` escapes is escaped, but the escapes already in it stay as they are, each counted as
// the one character it stands for and never cut through; at most `length` characters, then "…".
std::string lineOfExcerpts(std::string_view text, std::size_t length = std::string_view::npos);

// A web address as a log line or an alert names it: scheme, host (and port) and path, as in
// "https://www.example.com/applinks/tickets", without a user name or password, query or
// fragment, which may carry a credential; like any quote, an excerpt. Text that is not an
// address is cut at its first "?" or "#" too.
std::string addressForLog(std::string_view address);

// `text` with every address in it ("scheme://" and what follows up to white space or a quote
// mark) named as addressForLog names it, and the rest escaped as `excerpt` escapes it, uncut: one
// line whose outside text is escaped once (pass it on through `lineOfExcerpts`, not `excerpt`).
// For messages of others (a library's warning) that quote an address whole.
std::string addressesForLog(std::string_view text);

} // namespace platform
