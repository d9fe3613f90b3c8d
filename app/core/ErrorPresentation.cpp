/*
 * Makes an alert's title from an error: without a message, domain "Net" and code 5 end it with
 * "(Net error 5.)".
 */
#include "app/core/ErrorPresentation.h"

ErrorPresentation ErrorPresentation::of(const platform::Error& error) {
    ErrorPresentation presentation;
    presentation.localizedDescription =
        !error.message.empty() ? error.message
                               : "The operation couldn’t be completed. (" + error.domain +
                                     " error " + std::to_string(error.code) + ".)";
    return presentation;
}
