#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A troubleshooting text, chosen by the error code of a failed connection: title, message,
// button titles, a follow-up action and a help link. Main queue only (the stored texts live in
// the main queue's store).
class AppError {
public:
    // The code of a domain's generic text, whose message takes the requested code.
    static constexpr std::int64_t genericCode = -99999;
    // The code looked up when the engine gave no error.
    static constexpr std::int64_t noErrorCode = 99999;

    std::optional<std::string> id;
    std::optional<std::string> domain;
    std::int64_t code = 0;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> url;
    std::optional<std::string> action; // "troubleshoot", "support", ...
    std::optional<std::string> primaryCta;
    std::optional<std::string> secondaryCta; // empty: no second button

    // The text for a code: the stored text of that code, else the stored generic text with the
    // code filled in, else the built-in text; no code: the built-in text for noErrorCode. Never
    // fails. Until the troubleshooting store backs it, it answers the built-in text.
    static AppError findAppError(std::optional<std::int64_t> code);
    // The built-in text for a code; not stored.
    static AppError defaultAppError(std::int64_t code);
};
