#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An error value: a string domain, an integer code, a user-facing text and, optionally, the
// lower-level error that caused it.
struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::string message;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(std::string domain, std::int64_t code, std::string message = {},
          std::shared_ptr<const Error> underlying = nullptr)
        : domain(std::move(domain)), code(code), message(std::move(message)),
          underlying(std::move(underlying)) {}

    // The innermost error of the chain (this one when there is no underlying error).
    const Error& rootError() const {
        const Error* e = this;
        while (e->underlying)
            e = e->underlying.get();
        return *e;
    }

    friend bool operator==(const Error& a, const Error& b) {
        return a.domain == b.domain && a.code == b.code;
    }
};

} // namespace platform
