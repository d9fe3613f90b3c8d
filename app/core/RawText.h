#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// Enumerations whose cases have a fixed text (their stored or wire form). Specialise RawTexts
// with the texts in case order; the cases must be numbered 0, 1, 2, ...
template <typename E> struct RawTexts;

template <typename E>
requires requires {
    RawTexts<E>::values;
}
std::string_view rawValue(E value) {
    return RawTexts<E>::values[static_cast<std::size_t>(value)];
}

// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
template <typename E>
requires requires {
    RawTexts<E>::values;
}
std::optional<E> fromRawValue(std::string_view text) {
    const auto& values = RawTexts<E>::values;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}
