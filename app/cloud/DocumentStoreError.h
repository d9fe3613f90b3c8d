#pragma once

#include "platform/error/Error.h"

#include <string>

// The errors of the cloud document database client, in the domain "DocumentStore".
struct DocumentStoreError {
    static constexpr const char* domain = "DocumentStore";
    enum Code {
        invalidArgument = 3,   // a path of the wrong kind, a malformed value
        notFound = 5,          // no configuration
        permissionDenied = 7,  // the server refused the request
        resourceExhausted = 8, // content too large to take (an event over the cap, or its decoding)
        unavailable = 14,      // the server could not be reached or answered badly
        dataLoss = 15,         // a document that cannot be decoded
        unauthenticated = 16,  // no valid sign-in
    };

    static platform::Error make(Code code, std::string message,
                                std::shared_ptr<const platform::Error> underlying = nullptr) {
        return platform::Error(domain, code, std::move(message), std::move(underlying));
    }
};
