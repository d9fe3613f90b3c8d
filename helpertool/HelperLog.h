#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The helper's diagnostics: trace lines on standard output, entries in the system journal
// (identifier = the helper's bundle identifier, category "HelperTOOL", info level) and console
// lines on standard error. Each text is one line, whatever it quotes: what could break or
// disguise a line (a line feed, a control character, a bidirectional mark, a byte that is not
// UTF-8) is escaped as platform::excerpt escapes it, so nothing a client sends becomes a line of
// the daemon's own. What a text quotes of a client's is a platform::excerpt, escaped where it is
// quoted: its escapes are written as they are (platform::lineOfExcerpts), not escaped again.
// Only `traceLines` writes a text of several lines, one line each.
namespace HelperLog {

// Lines held back by a Capture: (is a log entry, text).
using Lines = std::vector<std::pair<bool, std::string>>;

void trace(std::string_view text);
void log(std::string_view text);
void traceAndLog(std::string_view text);
// Traces each line of `text` (nft's listings) as a line of its own.
void traceLines(std::string_view text);
void console(std::string_view text);
// Writes out lines that a Capture held back, each where it was meant to go.
void write(const Lines& lines);

// Holds back the trace and log lines written on this thread while it lives: `keep` writes them
// out and lets later lines through, `take` hands them over (for another thread to write), and
// otherwise they are dropped. Lets the daemon trace the check of a peer in full for a connection
// it accepts (its user's first of an interval) and say nothing per connection for one it refuses.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    void keep();
    Lines take();

private:
    Lines lines_;
    Capture* previous_;
    friend void trace(std::string_view);
    friend void log(std::string_view);
};

} // namespace HelperLog
