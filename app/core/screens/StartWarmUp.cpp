#include "app/core/screens/StartWarmUp.h"

#include "app/core/Localization.h"
#include "platform/crypto/Crypto.h"
#include "platform/posix/DynamicLibrary.h"

StartWarmUp::StartWarmUp(const QCoreApplication&)
    : thread_([] {
          // Loaded already, as Qt's own dependency: this opens no other library.
          const platform::DynamicLibrary fontconfig("libfontconfig.so.1");
          int (*initialise)() = nullptr;
          if (fontconfig.resolve("FcInit", initialise))
              initialise();
          platform::crypto::sha256Hex({});
          // No table has an empty key: the shown language's table and the development
          // language's are both read.
          Localization::localizedString({});
      }) {}

StartWarmUp::~StartWarmUp() {
    wait();
}

void StartWarmUp::wait() {
    if (thread_.joinable())
        thread_.join();
}
