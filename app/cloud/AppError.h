#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A troubleshooting text: what the application shows when a connection attempt fails with an
// engine error code (title, message, button titles, follow-up action and help link).
class AppError {
public:
    // The code of the generic text of a domain.
    static constexpr std::int64_t genericCode = -99999;
    // The code looked up when the engine gave no error.
    static constexpr std::int64_t noErrorCode = 99999;

    std::optional<std::string> id;
    std::optional<std::string> domain;
    std::int64_t code = 0;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> url;
    // The follow-up action the screens read ("troubleshoot", "support", ...).
    std::optional<std::string> action;
    std::optional<std::string> primaryCta;
    // Empty: no second button.
    std::optional<std::string> secondaryCta;

    // The text for an engine error code: the stored text of that code, else the stored generic
    // text with the code filled in, else the built-in text; with no code, the built-in text of
    // noErrorCode. Never fails. May be called from any thread (the engine's delegate calls it).
    // Until the troubleshooting store backs it, it answers the built-in text.
    static std::shared_ptr<const AppError> findAppError(std::optional<std::int64_t> code);

    // The built-in text: "Cannot Connect", the server-error message with the code, the button
    // "Troubleshoot", the action "troubleshoot" and the product's error-support page.
    static std::shared_ptr<const AppError> defaultAppError(std::int64_t code);
};
