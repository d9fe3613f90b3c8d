/*
 * Reads the text directly when already on the main executor; elsewhere it posts the read there and
 * waits for a limited time.
 */
#include "app/connection/TroubleshootingText.h"

#include "app/connection/TroubleshootingTexts.h"
#include "app/core/MainQueue.h"

#include <future>

std::shared_ptr<const AppError> troubleshootingText(std::optional<std::int64_t> code,
                                                    std::chrono::milliseconds wait) {
    const auto texts = TroubleshootingTexts::installed();
    if (!texts)
        return nullptr;
    const auto main = MainQueue::executor();
    if (main->isCurrent())
        return texts->find(code);
    // Shared with the posted task, which may run after the wait has expired and still needs a
    // promise to fulfil.
    auto answer = std::make_shared<std::promise<std::shared_ptr<const AppError>>>();
    auto future = answer->get_future();
    main->post([answer, texts, code] { answer->set_value(texts->find(code)); });
    if (future.wait_for(wait) == std::future_status::ready)
        return future.get();
    // The built-in text, for no code that of 99999 as the lookup gives it.
    return texts->builtIn(code);
}
