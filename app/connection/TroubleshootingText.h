#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class AppError;

// The troubleshooting text of an engine error (the installed TroubleshootingTexts; nullptr when
// none is installed), for the engine's delegate. The texts are read on the main executor, where
// their store lives: a caller on another thread waits for the answer, up to `wait`, and otherwise
// gets the built-in text (the main executor may be busy or gone at shutdown).
std::shared_ptr<const AppError>
troubleshootingText(std::optional<std::int64_t> code,
                    std::chrono::milliseconds wait = std::chrono::seconds(1));
