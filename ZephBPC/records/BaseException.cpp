/*
 * Builds the library's errors, gives typed access to what they wrap and holds the table from codes
 * to messages. The constructor without a message asks the table once, so changing errorCode later
 * does not change errorMessage. The two accessors read the same variant, so at most one of them
 * returns something.
 */
#include "ZephBPC/records/BaseException.h"

namespace zephbpc {

// Code 1003 gets "Web client exception"; a code outside the table leaves errorMessage unset, and
// reportError then skips an outermost error built this way.
BaseException::BaseException(std::int64_t errorCode, std::string errorDomain,
                             InnerException exception)
    : errorCode(errorCode), errorMessage(messageForErrorCode(errorCode)),
      errorDomain(std::move(errorDomain)), innerException(std::move(exception)) {}

BaseException::BaseException(std::int64_t errorCode, std::string errorMsg, std::string errorDomain,
                             InnerException exception)
    : errorCode(errorCode), errorMessage(std::move(errorMsg)), errorDomain(std::move(errorDomain)),
      innerException(std::move(exception)) {}

// Out of line, so that the type information of the library's errors lives in the library alone:
// a host that catches or casts one compares with the library's own.
BaseException::~BaseException() = default;

// The caller gets shared ownership, so the inner error can outlive this one. A null pointer stored
// in the variant looks the same as no library error.
BaseExceptionPtr BaseException::innerBaseException() const {
    const auto* inner = std::get_if<BaseExceptionPtr>(&innerException);
    return inner ? *inner : nullptr;
}

// The pointer refers into this object, so it is valid only while the exception lives and
// innerException is not replaced.
const platform::Error* BaseException::innerError() const {
    return std::get_if<platform::Error>(&innerException);
}

std::optional<std::string> BaseException::messageForErrorCode(std::int64_t code) {
    switch (code) {
    case 1001:
        return "Json parsing error";
    case 1003:
        return "Web client exception";
    case 1004:
        return "API error";
    case 1005:
        return "Response object is null";
    case 1006:
        return "server error";
    case 1007:
        return "Response is null";
    case 1008:
        return "Response header is null";
    case 1009:
        return "API General Error";
    case 1010:
        return "Access token is null";
    // mapNetworkError turns 1011 into 5081 and 1012 into 7503; sharing the texts keeps the message
    // the same across that step.
    case 1011:
    case 5081:
        return "Header object is missing";
    case 1012:
    case 7503:
        return "Response object is missing";
    case 5001:
        return "SecretKey is requiredr";
    case 5002:
    case 5003:
    case 5004:
        return "Reseller authentication failed";
    // Several codes share this text, so callers that must tell the cases apart need the code, not
    // the message.
    case 7201:
    case 7202:
    case 7203:
    case 7204:
        return "Inventory failed";
    case 7205:
        return "Inventory Failed due to Uid";
    case 7206:
    case 77303:
        return "Inventory insertion failed";
    case 7207:
        return "Inventory Update Failed";
    case 7208:
        return "Object is Not Validated";
    case 7301:
    case 7302:
    case 77301:
    case 77302:
        return "Get inventory failed";
    case 7303:
        return "Getting API Url failed";
    case 7304:
    case 77304:
        return "Inventory update failed";
    case 7305:
    case 77305:
        return "Inventory delete failed";
    case 77306:
        return "Database mapping to Zeph model failed";
    case 77307:
        return "Incorrect Zeph model";
    case 77308:
        return "Database mapping to DB model failed";
    case 77309:
        return "Database Model To Dictionary Convertion Failed";
    case 77310:
        return "Database File Not Exist";
    // Nothing, rather than an empty text, marks an unknown code.
    default:
        return std::nullopt;
    }
}

} // namespace zephbpc
