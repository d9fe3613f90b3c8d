/*
 * Builds the error objects of failed requests and the texts shown or logged for them. A failure's
 * code is carried through unchanged, and makeAppError picks the user text by it.
 */
#include "app/core/ApplicationError.h"

#include <memory>

platform::Error HttpStatusError::make(long status) {
    return platform::Error(
        domain, status, "Response status code was unacceptable: " + std::to_string(status) + ".");
}

platform::Error DecodingError::make(const std::exception& failure) {
    return platform::Error(domain, code, failure.what());
}

std::string networkErrorMessage(std::int64_t code) {
    const char* text = "Something went wrong. Please try again later or contact support. (";
    if (code == -1009)
        text = "The Internet connection appears to be offline. (";
    else if (code == -1001)
        text = "We were unable to complete your request. Please try again. (";
    // Closes the parenthesis each text leaves open: -1009 ends in "offline. (-1009)".
    return text + std::to_string(code) + ")";
}

// The original is copied to the heap, so the new error does not depend on the lifetime of the
// caller's object.
platform::Error makeAppError(const platform::Error& error) {
    return platform::Error(VelmoraError::domain, error.code, networkErrorMessage(error.code),
                           std::make_shared<platform::Error>(error));
}

std::string genericErrorDescription(std::string_view type, std::int64_t code) {
    return "The operation couldn\u2019t be completed. (Velmora." + std::string(type) + " error " +
           std::to_string(code) + ".)";
}

std::string errorDescription(const platform::Error& error) {
    return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
           error.message + "\"";
}
