#include "helpertool/HelperLog.h"

#include "helpertool/HelperInfo.h"
#include "platform/log/Log.h"

#include <cstdio>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace HelperLog {

void trace(std::string_view text) {
    platform::printLine(text);
}

void log(std::string_view text) {
    // Without a journal (tests, development) the entry is simply dropped.
    sd_journal_send("MESSAGE=%.*s", int(text.size()), text.data(), "PRIORITY=%d", LOG_INFO,
                    "SYSLOG_IDENTIFIER=%s", HelperInfo::CFBundleIdentifier, "CATEGORY=HelperTOOL",
                    nullptr);
}

void traceAndLog(std::string_view text) {
    trace(text);
    log(text);
}

void console(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
}

} // namespace HelperLog
