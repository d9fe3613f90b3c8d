#pragma once

#include <cstdint>
#include <string>

// How a sign-in or a VPN password fetch failed. The case's number is its code when the error is
// handed on as a generic error (analytics). It has no texts of its own: its localised
// description is the generic one that names the type and the code.
class LoginError {
public:
    enum class Case {
        NotMigrated = 0,
        UnableToFetchPassword = 1,
        UnableToDecryptPassword = 2,
        ApiError = 3,
        MultipleUsernames = 4,
        NoUsername = 5,
        InvalidCredentials = 6,
    };

    // The typed login name, the first VPN user name of the reply, the login's uuid and the
    // login method's raw text.
    struct NotMigratedDetails {
        std::string providedUsername;
        std::string username;
        std::string uuid;
        std::string method;
        friend bool operator==(const NotMigratedDetails&, const NotMigratedDetails&) = default;
    };

    static LoginError notMigrated(NotMigratedDetails details);
    static LoginError unableToFetchPassword(std::string message);
    static LoginError unableToDecryptPassword(std::string message);
    static LoginError apiError(std::string message);
    static LoginError multipleUsernames();
    static LoginError noUsername();
    static LoginError invalidCredentials();

    Case kind() const { return kind_; }
    std::int64_t code() const { return static_cast<std::int64_t>(kind_); }
    // The message of UnableToFetchPassword, UnableToDecryptPassword and ApiError; else empty.
    const std::string& message() const { return message_; }
    // The details of NotMigrated; empty texts otherwise.
    const NotMigratedDetails& notMigratedDetails() const { return details_; }
    // "The operation couldn’t be completed. (Velmora.LoginError error N.)"
    std::string localizedDescription() const;

    friend bool operator==(const LoginError&, const LoginError&) = default;

private:
    explicit LoginError(Case kind, std::string message = {}, NotMigratedDetails details = {});

    Case kind_;
    std::string message_;
    NotMigratedDetails details_;
};
