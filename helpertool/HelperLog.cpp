#include "helpertool/HelperLog.h"

#include "helpertool/HelperInfo.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <cstdio>
#include <sys/uio.h>
#include <syslog.h>
// No CODE_FILE (the build folder's path) in the daemon's entries or in its binary.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <utility>

namespace HelperLog {

namespace {

thread_local Capture* activeCapture = nullptr;

// The text as one line, not cut. What it quotes of a client's is an excerpt, escaped already, and
// is not escaped again. Tabs, which nft indents its listings with, break no line and stay.
std::string oneLine(std::string_view text) {
    std::string line;
    for (;;) {
        const auto tab = text.find('\t');
        line += platform::lineOfExcerpts(text.substr(0, tab));
        if (tab == std::string_view::npos)
            return line;
        line += '\t';
        text.remove_prefix(tab + 1);
    }
}

void writeTrace(std::string_view text) {
    platform::printLine(oneLine(text));
}

iovec field(std::string_view text) {
    return {const_cast<char*>(text.data()), text.size()};
}

void writeLog(std::string_view text) {
    const std::string message = "MESSAGE=" + oneLine(text);
    const std::string priority = "PRIORITY=" + std::to_string(LOG_INFO);
    const std::string identifier =
        std::string("SYSLOG_IDENTIFIER=") + HelperInfo::CFBundleIdentifier;
    const iovec fields[] = {field(message), field(priority), field(identifier),
                            field("CATEGORY=HelperTOOL")};
    // Without a journal (tests, development) the entry is simply dropped.
    sd_journal_sendv(fields, int(std::size(fields)));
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

void traceLines(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        trace(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

void console(std::string_view text) {
    const std::string line = oneLine(text);
    std::fprintf(stderr, "%s\n", line.c_str());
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
