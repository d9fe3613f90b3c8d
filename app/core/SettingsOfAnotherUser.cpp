#include "app/core/SettingsOfAnotherUser.h"

#include "app/core/Alert.h"
#include "app/core/SheetHost.h"
#include "platform/defaults/UserDefaults.h"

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

} // namespace

std::string SettingsOfAnotherUser::giveBackCommand(const fs::path& folder) {
    return "sudo chown -R " + shellWord(userName() + ":") + " " + shellWord(folder.string());
}

void SettingsOfAnotherUser::tellOnce() {
    const auto& refused = platform::UserDefaults::standard().anotherUsersPath();
    if (!refused || told)
        return;
    told = true;
    // The refused file's folder holds the database's other files too.
    std::error_code error;
    const fs::path folder = fs::is_directory(*refused, error) ? *refused : refused->parent_path();
    const auto show = [refused = *refused, command = giveBackCommand(folder)] {
        Alert().showSettingsOfAnotherUser(refused, command);
    };
    const auto host = SheetHost::shared();
    const auto window = host ? host->firstWindow() : std::nullopt;
    if (window)
        host->whenSheetEnds(*window, show);
    else
        show();
}

void SettingsOfAnotherUser::resetForTesting() {
    told = false;
}
