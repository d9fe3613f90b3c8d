#pragma once

#include "frameworks/ZephCore/IntOrString.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephbpc {

// How the document's number-or-text values become stored values.
class ValueRules {
public:
    // A number as its decimal text ("-7"), a text unchanged; nothing stays nothing (the target
    // keeps what it has).
    static std::optional<std::string> text(const std::optional<zephcore::IntOrString>& value);
    // A number unchanged; a text of an optional sign and decimal digits (no blanks) as that
    // number; any other text, or one out of range, 0.
    static std::int64_t port(const zephcore::IntOrString& value);
};

} // namespace zephbpc
