/*
 * Turns values that arrive as a number or a text into what is stored; a text that is no usable
 * port becomes 0 instead of an error.
 */
#include "ZephBPC/services/ValueRules.h"

#include <charconv>
#include <string_view>

namespace zephbpc {

std::optional<std::string> ValueRules::text(const std::optional<zephcore::IntOrString>& value) {
    if (!value)
        return std::nullopt;
    return value->text();
}

std::int64_t ValueRules::port(const zephcore::IntOrString& value) {
    if (auto number = value.intValue())
        return *number;
    const std::string text = value.text();
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // A lone sign leaves no digits and gives 0. Passing this check also means that `text` is not
    // empty, which front() below needs.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    // from_chars takes a leading minus but no plus.
    const std::string_view number = text.front() == '-' ? std::string_view(text) : digits;
    std::int64_t port = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), port);
    // "+443" gives 443 and "-7" gives -7; a number too big for 64 bits sets `error` and gives 0.
    return error == std::errc() && end == number.data() + number.size() ? port : 0;
}

} // namespace zephbpc
