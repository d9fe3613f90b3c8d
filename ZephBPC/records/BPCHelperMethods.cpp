/*
 * Joins paths, translates network errors into public ones, prints error chains and changes text to
 * upper case. The functions keep no state. The translated errors mostly wrap their cause, which is
 * what reportError later follows when it prints.
 */
#include "ZephBPC/records/BPCHelperMethods.h"

#include "platform/objectstore/TextCase.h"

#include "platform/log/Log.h"

namespace zephbpc {

std::string BPCHelperMethods::joinPath(const std::optional<std::string>& base,
                                       const std::vector<std::string>& components) {
    if (!base)
        return std::string();
    std::string path = *base;
    for (const std::string& component : components)
        path += "/" + component;
    return path;
}

// The 1003 and default cases share the code 7204, so only the domain tells them apart. A null
// error also gives 7204, with nothing wrapped.
ZephExceptionPtr BPCHelperMethods::mapNetworkError(const BaseExceptionPtr& error) {
    if (!error)
        return std::make_shared<ZephException>(7204, zephExceptionDomain);
    switch (error->errorCode) {
    case 1003:
        return std::make_shared<ZephException>(7204, apiExceptionDomain, error);
    case 1001:
        return std::make_shared<ZephException>(7202, zephExceptionDomain, error);
    case 1006:
        return std::make_shared<ZephException>(7203, apiExceptionDomain, error);
    // This case and the next pass on no cause; the new code alone carries the meaning.
    case 1011:
        return std::make_shared<ZephException>(5081, zephExceptionDomain);
    case 1012:
        return std::make_shared<ZephException>(7503, zephExceptionDomain);
    default:
        return std::make_shared<ZephException>(7204, zephExceptionDomain, error);
    }
}

namespace {

// A missing message prints as empty text, so code 7204 without one gives " : 7204".
void printErrorLine(const BaseException& error) {
    platform::printLine(error.errorMessage.value_or(std::string()) + " : " +
                        std::to_string(error.errorCode));
}

} // namespace

void BPCHelperMethods::reportError(const BaseExceptionPtr& error, std::string_view tag) {
    // This tag prints at most two errors and does not require an inner one.
    if (tag == "AccessToken") {
        if (!error || !error->errorMessage)
            return;
        printErrorLine(*error);
        if (auto inner = error->innerBaseException())
            printErrorLine(*inner);
        return;
    }
    // For other tags, an error that wraps nothing prints nothing, however clear its own message
    // is. Otherwise up to three levels are printed, and a platform error ends the chain without a
    // line of its own.
    if (!error || std::holds_alternative<std::monostate>(error->innerException) ||
        !error->errorMessage)
        return;
    printErrorLine(*error);
    auto inner = error->innerBaseException();
    if (!inner)
        return;
    printErrorLine(*inner);
    if (auto innermost = inner->innerBaseException())
        printErrorLine(*innermost);
}

std::string BPCHelperMethods::uppercased(std::string_view text) {
    return platform::objectstore::uppercasedText(text);
}

} // namespace zephbpc
