#include "app/core/SettingsOfAnotherUser.h"

#include "app/core/Alert.h"
#include "app/core/SheetHost.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/Paths.h"

#include <functional>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool told = false;

// `text` as one word of a shell command: as it is when that is safe, else in single quotes.
std::string shellWord(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "abcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./@%+=:,-") == std::string::npos;
    if (plain)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The name of the user this program runs as; the number when the user database has no name.
std::string userName() {
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name && *user->pw_name)
        return user->pw_name;
    return std::to_string(::geteuid());
}

// Shows each alert once the sheet open on the first window (the one before it, too) has ended.
void showInTurn(std::vector<std::function<void()>> alerts) {
    if (alerts.empty())
        return;
    const auto host = SheetHost::shared();
    const auto window = host ? host->firstWindow() : std::nullopt;
    auto show = [alerts = std::move(alerts)]() mutable {
        alerts.front()();
        alerts.erase(alerts.begin());
        showInTurn(std::move(alerts));
    };
    if (window)
        host->whenSheetEnds(*window, std::move(show));
    else
        show();
}

} // namespace

std::string SettingsOfAnotherUser::giveBackCommand(const fs::path& folder) {
    return "sudo chown -R " + shellWord(userName() + ":") + " " + shellWord(folder.string());
}

void SettingsOfAnotherUser::tellOnce() {
    if (told)
        return;
    const auto& defaults = platform::UserDefaults::standard();
    const auto variable = platform::Paths::refusedConfigFolder();
    const auto& refused = defaults.anotherUsersPath();
    if (!variable && !refused)
        return;
    told = true;
    // The keys file is kept beside the settings: it is lost with them when it cannot be read.
    std::optional<fs::path> lostKeys;
    if (VelmoraKeys::problem())
        lostKeys = VelmoraKeys::keysFile();
    std::vector<std::function<void()>> alerts;
    if (variable)
        alerts.push_back([variable = *variable, used = defaults.file().parent_path(), lostKeys] {
            Alert().showSettingsFolderOfAnotherUser(variable.variable, variable.folder, used,
                                                    lostKeys);
        });
    if (refused) {
        // The refused file's folder holds the database's other files too.
        std::error_code error;
        const fs::path folder =
            fs::is_directory(*refused, error) ? *refused : refused->parent_path();
        alerts.push_back([refused = *refused, command = giveBackCommand(folder), lostKeys] {
            Alert().showSettingsOfAnotherUser(refused, command, lostKeys);
        });
    }
    showInTurn(std::move(alerts));
}

void SettingsOfAnotherUser::resetForTesting() {
    told = false;
}
