/*
 * Answers troubleshooting lookups from AppError's tables; each call wraps its result in a newly
 * made shared object, so callers share nothing between calls.
 */
#include "app/cloud/CloudTroubleshootingTexts.h"

#include "app/cloud/AppError.h"

std::shared_ptr<const AppError>
CloudTroubleshootingTexts::find(std::optional<std::int64_t> code) const {
    return std::make_shared<const AppError>(AppError::findAppError(code));
}

std::shared_ptr<const AppError>
CloudTroubleshootingTexts::builtIn(std::optional<std::int64_t> code) const {
    return std::make_shared<const AppError>(AppError::defaultAppError(code.value_or(99999)));
}
