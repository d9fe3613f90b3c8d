#pragma once

#include "app/connection/TroubleshootingTexts.h"

// The troubleshooting texts of the cloud's store: AppError::findAppError, and
// AppError::defaultAppError (99999 for no code) as the built-in text.
class CloudTroubleshootingTexts final : public TroubleshootingTexts {
public:
    std::shared_ptr<const AppError> find(std::optional<std::int64_t> code) const override;
    std::shared_ptr<const AppError> builtIn(std::optional<std::int64_t> code) const override;
};
