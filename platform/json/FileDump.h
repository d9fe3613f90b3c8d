#pragma once

#include "platform/json/Json.h"

#include <cstdio>

namespace platform::json {

// Serialises as dump() does (invalid UTF-8 replaced), writing to `file` as it goes: the whole
// text is never held in memory. False when a write failed.
bool dumpTo(std::FILE* file, const Json& value, int indent = -1);

} // namespace platform::json
