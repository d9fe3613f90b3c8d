#include "app/cloud/AppError.h"

#include "app/ui/main/AppLink.h"

AppError AppError::findAppError(std::optional<std::int64_t> code) {
    return defaultAppError(code.value_or(noErrorCode));
}

AppError AppError::defaultAppError(std::int64_t code) {
    // The product's "/applinks/" folder, as its other pages use it.
    std::string supportPage = rawValue(AppLink::home);
    supportPage.erase(supportPage.rfind('/') + 1);
    AppError text;
    text.code = code;
    text.title = "Cannot Connect";
    text.message =
        "Oops, something went wrong with the server. (Error Code " + std::to_string(code) + ")";
    text.primaryCta = "Troubleshoot";
    text.secondaryCta = "";
    text.action = "troubleshoot";
    // The query's error code is the fixed text "n1".
    text.url = supportPage + "error-support?source=zeph&error_code=n1";
    return text;
}
