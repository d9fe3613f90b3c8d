/*
 * Looks up installed applications by their desktop entries and turns an entry into a program path
 * and arguments. find and anyHandles both go through findIn, which picks the file that decides for
 * an id and gives its text to parse. parse first collects the keys of the main group, then refuses
 * entries that must not start and splits the Exec value into words, which program and arguments
 * read later. Nothing is cached: folders, files and environment variables are read anew at each
 * call.
 */
#include "app/core/DesktopEntry.h"

#include "platform/paths/Paths.h"
#include "platform/text/Split.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes; a longer file is treated as unreadable, which bounds the memory one entry can
// take.
constexpr std::size_t maximumEntrySize = 1 << 20;

// The result is a view into `text` and must not outlive it. A "\r" is cut at the end, so
// "Type=Application\r" from a file with CRLF line ends still gives "Application".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value escapes of the desktop entry format: \s \n \t \r \\.
std::string unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            // An unknown escape keeps its backslash, so \" and \$ in an Exec value reach
            // commandWords unchanged and are resolved there, as the second of two passes.
            out.push_back('\\');
            out.push_back(value[i]);
            break;
        }
    }
    return out;
}

// Splits an Exec value into words: blanks separate, double quotes group (inside them \" \` \$
// \\ stand for the character), field codes are dropped (a word that was only field codes goes
// too; "" stays an empty word). Nothing when a quote is left open or a reserved character
// appears outside quotes.
std::optional<std::vector<std::string>> commandWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool hasWord = false; // the word has a character or a quote
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                // The closing quote does not end the word: a"b c"d becomes the single word "ab
                // cd".
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                word.push_back(exec[++i]);
            } else {
                // A backslash before any other character is literal inside quotes.
                word.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            // Testing hasWord, not the text, lets "" through as an empty argument while a run of
            // blanks adds nothing.
            if (hasWord)
                words.push_back(std::exchange(word, {}));
            hasWord = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            hasWord = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Stepping over the letter keeps it out of the word: --file=%f becomes "--file=". A
            // "%" that ends the value has no letter and is taken as an ordinary character further
            // down.
            if (exec[++i] == '%') {
                word.push_back('%');
                hasWord = true;
            }
            // any other field code stands for nothing here
        } else if (std::string_view("`$<>|;&*?#()'").find(c) != std::string_view::npos) {
            return std::nullopt; // only allowed inside quotes
        } else {
            word.push_back(c);
            hasWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    // The last word has no blank after it to end it. A value of blanks or lone field codes leaves
    // the list empty, which parse refuses.
    if (hasWord)
        words.push_back(word);
    return words;
}

// Whether an "OnlyShowIn"/"NotShowIn" list (";"-separated) names one of the current desktops.
bool namesCurrentDesktop(const std::string& list) {
    // The variable is itself a list: "X:GNOME" matches "GNOME;KDE;" by its second name. When it is
    // unset nothing matches, so an OnlyShowIn entry is hidden and a NotShowIn entry is shown.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current)
        return false;
    for (const auto& desktop : platform::split(current, ':'))
        for (const auto& listed : platform::split(list, ';'))
            if (!desktop.empty() && listed == desktop)
                return true;
    return false;
}

// A command word looked up as execvp does: a path as it is (when absolute), a name in the
// absolute folders of `path`.
std::optional<fs::path> resolvedProgram(const std::string& word, std::string_view path) {
    if (word.empty())
        return std::nullopt;
    const fs::path first = word;
    // Returned without checking that the file exists or may be executed; only names looked up in
    // `path` are checked.
    if (first.is_absolute())
        return first;
    if (first.has_parent_path())
        return std::nullopt; // a relative path names no program
    for (const auto& dir : platform::split(path, ':')) {
        // An empty or relative folder would depend on the working directory, so it is skipped.
        if (dir.empty() || !fs::path(dir).is_absolute())
            continue;
        const fs::path candidate = fs::path(dir) / first;
        std::error_code ec;
        // Both tests are needed: access with X_OK also succeeds for a folder that may be searched.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The fallback is for an unset PATH only; an empty one is used as it is and finds no bare name.
std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Asking for one byte more than the limit tells a file of exactly the limit from a longer one.
    // A shorter file ends the read early, and gcount then gives its real size.
    std::string text(maximumEntrySize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maximumEntrySize)
        return std::nullopt;
    return text;
}

} // namespace

// findIn makes a file name of the id, so refusing "/" here is what keeps the lookup inside the
// given folders.
bool DesktopEntry::isPlainId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.' ||
        id.find("..") != std::string_view::npos)
        return false;
    for (char c : id) {
        // Explicit ASCII ranges keep the answer independent of the locale; every byte of a
        // non-ASCII letter is refused.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

std::vector<fs::path> DesktopEntry::systemApplicationFolders() {
    const fs::path userFolders[] = {platform::Paths::home(), platform::Paths::dataHome()};
    const auto isUsers = [&](const fs::path& dir) {
        // The test compares path text only, without following symbolic links. With home /home/u,
        // "/home/u/apps" gives "apps" and is the user's, while "/usr/share" gives
        // "../../usr/share" and is not. The folder itself gives "." and counts as the user's too.
        const fs::path normal = dir.lexically_normal();
        for (const auto& own : userFolders) {
            const auto relative = normal.lexically_relative(own.lexically_normal());
            if (!relative.empty() && *relative.begin() != "..")
                return true;
        }
        return false;
    };
    std::vector<fs::path> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset.
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // The order of the list is kept, because findIn stops at the first folder that has the file.
    for (const auto& dir : platform::split(list, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute() && !isUsers(dir))
            folders.push_back(fs::path(dir) / "applications");
    return folders;
}

std::vector<fs::path> DesktopEntry::applicationFolders() {
    // The user's folder must come first, so that an entry there overrides the system's entry of
    // the same id.
    std::vector<fs::path> folders{platform::Paths::dataHome() / "applications"};
    for (auto& folder : systemApplicationFolders())
        folders.push_back(std::move(folder));
    return folders;
}

std::optional<DesktopEntry> DesktopEntry::find(std::string_view id) {
    return findIn(id, systemApplicationFolders());
}

std::optional<DesktopEntry> DesktopEntry::findIn(std::string_view id,
                                                 const std::vector<fs::path>& folders) {
    if (!isPlainId(id))
        return std::nullopt;
    const std::string name = std::string(id) + ".desktop";
    for (const auto& folder : folders) {
        const fs::path file = folder / name;
        // With the error code, a missing or unreadable folder is passed over instead of throwing.
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        // The first file found decides, as for the desktop's menu: a hidden entry hides those of
        // the folders after it.
        const auto text = readSmallFile(file);
        // An unreadable or oversized file ends the search just as a refused entry does.
        auto entry = text ? parse(*text) : std::nullopt;
        if (!entry)
            return std::nullopt;
        // parse sees only text, so the id and file are filled in here; anyHandles relies on
        // `file`.
        entry->id = std::string(id);
        entry->file = file;
        return entry;
    }
    return std::nullopt;
}

bool DesktopEntry::anyHandles(std::string_view mimeType) {
    const auto folders = applicationFolders();
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened or read further is left, and the loop goes on with the
        // next one.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop")
                continue;
            // The first file of an id decides, as for the desktop's menu.
            const auto entry = findIn(file.stem().string(), folders);
            // If a.desktop is in both the user's and a system folder, findIn returns the user's
            // for both, so the system's copy fails the path comparison and its types are not
            // counted. The comparison works because both paths are built from the same folder
            // list.
            if (entry && entry->file == file &&
                std::find(entry->mimeTypes.begin(), entry->mimeTypes.end(), mimeType) !=
                    entry->mimeTypes.end())
                return true;
        }
    }
    return false;
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    std::optional<std::string> type, exec, onlyShowIn, notShowIn;
    std::vector<std::string> mimeTypes;
    bool hidden = false;
    bool terminal = false;
    bool inMainGroup = false;
    for (const auto& rawLine : platform::split(text, '\n')) {
        const std::string_view line = trimmed(rawLine);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches reading off, so the Exec of an action group cannot
            // replace the main one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // Only the first "=" separates: "Exec=env A=1 app" has the value "env A=1 app".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value = unescapedValue(trimmed(line.substr(equals + 1)));
        // A repeated key takes its last value, with two exceptions: Hidden and NoDisplay share one
        // flag that stays set once either is "true", and MimeType lists add up.
        if (key == "Type")
            type = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "Hidden" || key == "NoDisplay")
            hidden = hidden || value == "true";
        else if (key == "Terminal")
            terminal = value == "true";
        else if (key == "OnlyShowIn")
            onlyShowIn = value;
        else if (key == "NotShowIn")
            notShowIn = value;
        else if (key == "MimeType")
            for (const auto& mimeType : platform::split(value, ';'))
                if (!mimeType.empty())
                    mimeTypes.emplace_back(mimeType);
    }
    // Checked after the loop, as the keys may come in any order. An absent list hides nothing, but
    // an OnlyShowIn without names hides the entry everywhere.
    if ((onlyShowIn && !namesCurrentDesktop(*onlyShowIn)) ||
        (notShowIn && namesCurrentDesktop(*notShowIn)))
        hidden = true;
    // A missing Type compares unequal to the text, so it is refused as well.
    if (type != "Application" || hidden || !exec)
        return std::nullopt;
    auto words = commandWords(*exec);
    // An entry returned from here therefore has at least one word in its command.
    if (!words || words->empty())
        return std::nullopt;
    DesktopEntry entry;
    entry.command = std::move(*words);
    entry.mimeTypes = std::move(mimeTypes);
    entry.terminal = terminal;
    return entry;
}

std::optional<fs::path> DesktopEntry::program() const {
    if (command.empty())
        return std::nullopt;
    // PATH is read at this moment, so the result can differ between calls.
    return resolvedProgram(command.front(), currentPath());
}

std::vector<std::string> DesktopEntry::arguments() const {
    // The size test comes first because begin() + 1 is not valid for an empty command.
    return command.size() > 1 ? std::vector<std::string>(command.begin() + 1, command.end())
                              : std::vector<std::string>{};
}
