#pragma once

#include <filesystem>
#include <string>

// Tells the user once a run, over the first window, that the program's settings are not used
// because they belong to another user (as a run with sudo -E leaves them), and what is lost with
// them: the folder the environment names for them (XDG_CONFIG_HOME, HOME), where the program
// keeps to its own instead; the settings file, or a folder on its way, with the command that
// gives it back; and the keys file when it cannot be read either. The refusals stay
// (platform::Paths, platform::UserDefaults, VelmoraKeys). Main thread only.
class SettingsOfAnotherUser {
public:
    // The command that gives `folder` and everything in it back to the user this program runs as,
    // each part quoted for the shell where it needs to be.
    static std::string giveBackCommand(const std::filesystem::path& folder);

    // Shows the alerts, each once the sheet open on the first window has ended, when the settings
    // are refused so and they were not shown in this run.
    static void tellOnce();

    // Forgets that it was shown (each test is a run of its own).
    static void resetForTesting();
};
