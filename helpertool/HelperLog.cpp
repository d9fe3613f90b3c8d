#include "helpertool/HelperLog.h"

#include "helpertool/HelperInfo.h"
#include "platform/log/Log.h"

#include <cstdio>
#include <syslog.h>
// No CODE_FILE (the build folder's path) in the daemon's entries or in its binary.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <utility>

namespace HelperLog {

namespace {

thread_local Capture* activeCapture = nullptr;

void writeTrace(std::string_view text) {
    platform::printLine(text);
}

void writeLog(std::string_view text) {
    // Without a journal (tests, development) the entry is simply dropped.
    sd_journal_send("MESSAGE=%.*s", int(text.size()), text.data(), "PRIORITY=%d", LOG_INFO,
                    "SYSLOG_IDENTIFIER=%s", HelperInfo::CFBundleIdentifier, "CATEGORY=HelperTOOL",
                    nullptr);
}

} // namespace

void trace(std::string_view text) {
    if (activeCapture)
        activeCapture->lines_.emplace_back(false, text);
    else
        writeTrace(text);
}

void log(std::string_view text) {
    if (activeCapture)
        activeCapture->lines_.emplace_back(true, text);
    else
        writeLog(text);
}

void traceAndLog(std::string_view text) {
    trace(text);
    log(text);
}

void console(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
}

Capture::Capture() : previous_(activeCapture) {
    activeCapture = this;
}

Capture::~Capture() {
    if (activeCapture == this)
        activeCapture = previous_;
}

void write(const Lines& lines) {
    for (const auto& [isLog, text] : lines) {
        if (isLog)
            log(text);
        else
            trace(text);
    }
}

void Capture::keep() {
    if (activeCapture == this)
        write(take());
}

Lines Capture::take() {
    if (activeCapture != this)
        return {};
    activeCapture = previous_;
    return std::exchange(lines_, {});
}

} // namespace HelperLog
