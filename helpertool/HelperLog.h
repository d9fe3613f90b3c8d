#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The helper's diagnostics: trace lines on standard output, entries in the system journal
// (identifier = the helper's bundle identifier, category "HelperTOOL", info level) and console
// lines on standard error.
namespace HelperLog {

void trace(std::string_view text);
void log(std::string_view text);
void traceAndLog(std::string_view text);
void console(std::string_view text);

// Holds back the trace and log lines written while it lives (on this thread: the daemon has
// one): `keep` writes them out and lets later lines through, otherwise they are dropped. Lets the
// daemon trace the check of a peer in full for a connection it accepts and say nothing per
// connection for one it refuses.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    void keep();

private:
    std::vector<std::pair<bool, std::string>> lines_; // (is a log entry, text)
    Capture* previous_;
    friend void trace(std::string_view);
    friend void log(std::string_view);
};

} // namespace HelperLog
