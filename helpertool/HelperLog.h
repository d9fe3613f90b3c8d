#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The helper's diagnostics: trace lines on standard output, entries in the system journal
// (identifier = the helper's bundle identifier, category "HelperTOOL", info level) and console
// lines on standard error.
namespace HelperLog {

// Lines held back by a Capture: (is a log entry, text).
using Lines = std::vector<std::pair<bool, std::string>>;

void trace(std::string_view text);
void log(std::string_view text);
void traceAndLog(std::string_view text);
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
