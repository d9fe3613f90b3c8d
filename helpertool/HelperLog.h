#pragma once

#include <string_view>

// The helper's diagnostics: trace lines on standard output, entries in the system journal
// (identifier = the helper's bundle identifier, category "HelperTOOL", info level) and console
// lines on standard error.
namespace HelperLog {

void trace(std::string_view text);
void log(std::string_view text);
void traceAndLog(std::string_view text);
void console(std::string_view text);

} // namespace HelperLog
