#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "platform/error/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zephbpc {

class BaseException;
using BaseExceptionPtr = std::shared_ptr<BaseException>;

// The lower-level error an exception wraps: nothing, another library exception, or a platform
// error (a database, file or decoding failure).
using InnerException = std::variant<std::monostate, BaseExceptionPtr, platform::Error>;

// Domains naming the layer that failed.
inline constexpr const char* repositoryExceptionDomain = "RepositoryException";
inline constexpr const char* zephExceptionDomain = "ZephException";
inline constexpr const char* apiExceptionDomain = "ApiException";
inline constexpr const char* networkExceptionDomain = "NetworkException";

// The library's error object: a code, a message, the domain of the layer that failed and the
// error it wraps. Shared, never copied: a layer that passes an error on wraps it as the inner
// exception of its own.
class ZEPHBPC_EXPORT BaseException {
public:
    // The message comes from the code table (none for a code the table does not know).
    BaseException(std::int64_t errorCode, std::string errorDomain, InnerException exception = {});
    // Keeps the given message (an empty one stays empty); the table is not consulted.
    BaseException(std::int64_t errorCode, std::string errorMsg, std::string errorDomain,
                  InnerException exception);
    virtual ~BaseException();

    std::int64_t errorCode;
    std::optional<std::string> errorMessage;
    std::optional<std::string> errorDomain;
    InnerException innerException;

    // The inner exception when it is a library exception, else nullptr.
    BaseExceptionPtr innerBaseException() const;
    // The inner exception when it is a platform error, else nullptr.
    const platform::Error* innerError() const;

    // The code table: the message of a code, or nothing. A step of the code-based constructor.
    ZEPHBPC_INTERNAL static std::optional<std::string> messageForErrorCode(std::int64_t code);
};

} // namespace zephbpc
