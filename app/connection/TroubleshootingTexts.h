#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class AppError;

// Where the engine's delegate finds the troubleshooting text of a failed connection: the cloud's
// store of texts (CloudTroubleshootingTexts, installed by the program). Until one is installed a
// failed connection carries no text.
class TroubleshootingTexts {
public:
    virtual ~TroubleshootingTexts() = default;

    // The text for a code (the store's, else a generic or built-in one); never fails. Main
    // executor only.
    virtual std::shared_ptr<const AppError> find(std::optional<std::int64_t> code) const = 0;
    // The built-in text for a code, from any thread.
    virtual std::shared_ptr<const AppError> builtIn(std::optional<std::int64_t> code) const = 0;

    static std::shared_ptr<TroubleshootingTexts> installed();
    // nullptr removes the texts.
    static void install(std::shared_ptr<TroubleshootingTexts> texts);
};
