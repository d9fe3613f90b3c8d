#pragma once

#include <filesystem>
#include <string>

// Tells the user once a run, over the first window, that the program's settings are not used
// because their file, or a folder on its way, belongs to another user (as a run with sudo -E
// leaves them): what is refused, and the command that gives it back. The refusal stays
// (platform::UserDefaults). Main thread only.
class SettingsOfAnotherUser {
public:
    // The command that gives `folder` and everything in it back to the user this program runs as,
    // each part quoted for the shell where it needs to be.
    static std::string giveBackCommand(const std::filesystem::path& folder);

    // Shows the alert, once the sheet open on the first window has ended, when the settings are
    // refused so and it was not shown in this run.
    static void tellOnce();

    // Forgets that it was shown (each test is a run of its own).
    static void resetForTesting();
};
