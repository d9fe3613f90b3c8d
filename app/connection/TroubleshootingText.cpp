#include "app/connection/TroubleshootingText.h"

#include "app/cloud/AppError.h"
#include "app/core/MainQueue.h"

#include <future>

std::shared_ptr<const AppError> troubleshootingText(std::optional<std::int64_t> code,
                                                    std::chrono::milliseconds wait) {
    const auto main = MainQueue::executor();
    if (main->isCurrent())
        return std::make_shared<const AppError>(AppError::findAppError(code));
    auto answer = std::make_shared<std::promise<AppError>>();
    auto future = answer->get_future();
    main->post([answer, code] { answer->set_value(AppError::findAppError(code)); });
    if (future.wait_for(wait) == std::future_status::ready)
        return std::make_shared<const AppError>(future.get());
    // The built-in text, for no code that of 99999 as the lookup gives it.
    return std::make_shared<const AppError>(AppError::defaultAppError(code.value_or(99999)));
}
