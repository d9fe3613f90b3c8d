#pragma once

#include <thread>

class QCoreApplication;

// What the first window needs and takes long to set up, set up on a thread of its own while the
// program's main thread starts its services: the font configuration (fontconfig reads it from
// many files before Qt lays out the first text), the crypto library's digests (the start's
// requests carry a hashed device identifier) and the string tables of the language shown. Each
// is set up once per process and safe from any thread: the main thread, when it comes to one
// first, waits for it rather than set it up again. All of them read the environment, so the
// thread starts only once the application object exists: its platform's set-up removes variables
// (DESKTOP_STARTUP_ID), and a read beside a removal may miss another variable (XDG_CONFIG_HOME,
// and with it the settings folder). The first window waits for all of it (wait) before it lays
// out text.
class StartWarmUp {
public:
    // Takes the application object to be sure it exists.
    explicit StartWarmUp(const QCoreApplication& application);
    // Waits.
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp&) = delete;
    StartWarmUp& operator=(const StartWarmUp&) = delete;

    // Returns once all of it is set up.
    void wait();

private:
    std::thread thread_;
};
