/*
 * Builds the login failure values, each through a named factory that fills only the data its case
 * carries. The numeric code and the generic description both derive from the case.
 */
#include "app/account/LoginError.h"

#include "app/core/ApplicationError.h"

// Members that do not belong to the case stay empty, which matters because equality compares all
// three.
LoginError::LoginError(Case kind, std::string message, NotMigratedDetails details)
    : kind_(kind), message_(std::move(message)), details_(std::move(details)) {}

LoginError LoginError::notMigrated(NotMigratedDetails details) {
    return LoginError(Case::NotMigrated, {}, std::move(details));
}
LoginError LoginError::unableToFetchPassword(std::string message) {
    return LoginError(Case::UnableToFetchPassword, std::move(message));
}
LoginError LoginError::unableToDecryptPassword(std::string message) {
    return LoginError(Case::UnableToDecryptPassword, std::move(message));
}
LoginError LoginError::apiError(std::string message) {
    return LoginError(Case::ApiError, std::move(message));
}
LoginError LoginError::multipleUsernames() {
    return LoginError(Case::MultipleUsernames);
}
LoginError LoginError::noUsername() {
    return LoginError(Case::NoUsername);
}
LoginError LoginError::invalidCredentials() {
    return LoginError(Case::InvalidCredentials);
}

std::string LoginError::localizedDescription() const {
    // noUsername() has code 5, so its text ends in "error 5."; a message given to the factory does
    // not appear in it.
    return genericErrorDescription("LoginError", code());
}
