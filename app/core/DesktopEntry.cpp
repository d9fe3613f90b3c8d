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

constexpr std::size_t maximumEntrySize = 1 << 20;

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
            out.push_back('\\');
            out.push_back(value[i]);
            break;
        }
    }
    return out;
}

// Splits an Exec value into words: blanks separate, double quotes group (inside them \" \` \$
// \\ stand for the character), field codes are dropped. Nothing when a quote is left open or a
// reserved character appears outside quotes.
std::optional<std::vector<std::string>> commandWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                word.push_back(exec[++i]);
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%')
                word.push_back('%');
            // any other field code stands for nothing here
        } else if (std::string_view("`$<>|;&*?#()'").find(c) != std::string_view::npos) {
            return std::nullopt; // only allowed inside quotes
        } else {
            word.push_back(c);
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord && !word.empty())
        words.push_back(word);
    return words;
}

// Whether an "OnlyShowIn"/"NotShowIn" list (";"-separated) names one of the current desktops.
bool namesCurrentDesktop(const std::string& list) {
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
    if (first.is_absolute())
        return first;
    if (first.has_parent_path())
        return std::nullopt; // a relative path names no program
    for (const auto& dir : platform::split(path, ':')) {
        if (dir.empty() || !fs::path(dir).is_absolute())
            continue;
        const fs::path candidate = fs::path(dir) / first;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

// Skips env's options and assignments from `at`, following the PATH they give the program.
// False for an option not read here.
bool skipEnvArguments(const std::vector<std::string>& words, std::size_t& at, std::string& path) {
    constexpr std::string_view defaultPath = "/bin:/usr/bin"; // env's search without PATH
    const auto takesValue = [&](std::string_view option) {
        return option == "-u" || option == "-C" || option == "--unset" || option == "--chdir";
    };
    const auto unset = [&](std::string_view name) {
        if (name == "PATH")
            path = defaultPath;
    };
    bool options = true;
    for (; at < words.size(); ++at) {
        const std::string_view word = words[at];
        if (options && word == "--") {
            options = false;
        } else if (options && (word == "-" || word == "-i" || word == "--ignore-environment")) {
            path = defaultPath;
        } else if (options && word.starts_with("--")) {
            const auto equals = word.find('=');
            const std::string_view name = word.substr(0, equals);
            if (takesValue(name)) {
                std::string_view value;
                if (equals != std::string_view::npos)
                    value = word.substr(equals + 1);
                else if (++at < words.size())
                    value = words[at];
                else
                    return false;
                if (name == "--unset")
                    unset(value);
            } else if (name != "--null" && name != "--debug" && name != "--ignore-signal" &&
                       name != "--default-signal" && name != "--block-signal") {
                return false; // --split-string, --help, ... or unknown
            }
        } else if (options && word.size() > 1 && word.front() == '-') {
            for (std::size_t i = 1; i < word.size(); ++i) {
                const char flag = word[i];
                if (flag == 'i') {
                    path = defaultPath;
                } else if (flag == '0' || flag == 'v') {
                } else if (flag == 'u' || flag == 'C') {
                    std::string_view value = word.substr(i + 1);
                    if (value.empty()) {
                        if (++at == words.size())
                            return false;
                        value = words[at];
                    }
                    if (flag == 'u')
                        unset(value);
                    break;
                } else {
                    return false; // -S and anything unknown
                }
            }
        } else if (const auto equals = word.find('='); equals != std::string_view::npos) {
            if (word.substr(0, equals) == "PATH")
                path = std::string(word.substr(equals + 1));
            options = false;
        } else {
            return true; // the program
        }
    }
    return true;
}

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(maximumEntrySize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maximumEntrySize)
        return std::nullopt;
    return text;
}

} // namespace

bool DesktopEntry::isPlainId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.' ||
        id.find("..") != std::string_view::npos)
        return false;
    for (char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

std::vector<fs::path> DesktopEntry::applicationFolders() {
    std::vector<fs::path> folders{platform::Paths::dataHome() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (const auto& dir : platform::split(list, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute())
            folders.push_back(fs::path(dir) / "applications");
    return folders;
}

std::optional<DesktopEntry> DesktopEntry::find(std::string_view id) {
    if (!isPlainId(id))
        return std::nullopt;
    const std::string name = std::string(id) + ".desktop";
    for (const auto& folder : applicationFolders()) {
        const fs::path file = folder / name;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        // The first file found decides, as for the desktop's menu: a hidden user entry hides
        // the system's.
        const auto text = readSmallFile(file);
        auto entry = text ? parse(*text) : std::nullopt;
        if (!entry)
            return std::nullopt;
        entry->id = std::string(id);
        entry->file = file;
        return entry;
    }
    return std::nullopt;
}

bool DesktopEntry::anyHandles(std::string_view mimeType) {
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop")
                continue;
            // The first file of an id decides, as in find().
            const auto entry = find(file.stem().string());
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
    bool inMainGroup = false;
    for (const auto& rawLine : platform::split(text, '\n')) {
        const std::string_view line = trimmed(rawLine);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value = unescapedValue(trimmed(line.substr(equals + 1)));
        if (key == "Type")
            type = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "Hidden" || key == "NoDisplay")
            hidden = hidden || value == "true";
        else if (key == "OnlyShowIn")
            onlyShowIn = value;
        else if (key == "NotShowIn")
            notShowIn = value;
        else if (key == "MimeType")
            for (const auto& mimeType : platform::split(value, ';'))
                if (!mimeType.empty())
                    mimeTypes.emplace_back(mimeType);
    }
    if ((onlyShowIn && !namesCurrentDesktop(*onlyShowIn)) ||
        (notShowIn && namesCurrentDesktop(*notShowIn)))
        hidden = true;
    if (type != "Application" || hidden || !exec)
        return std::nullopt;
    auto words = commandWords(*exec);
    if (!words || words->empty())
        return std::nullopt;
    DesktopEntry entry;
    entry.command = std::move(*words);
    entry.mimeTypes = std::move(mimeTypes);
    return entry;
}

std::optional<fs::path> DesktopEntry::program() const {
    if (command.empty())
        return std::nullopt;
    return resolvedProgram(command.front(), currentPath());
}

std::optional<fs::path> DesktopEntry::runProgram() const {
    std::string path = currentPath();
    std::size_t at = 0;
    while (at < command.size()) {
        const auto program = resolvedProgram(command[at], path);
        if (!program || program->filename() != "env")
            return program;
        ++at;
        if (!skipEnvArguments(command, at, path))
            return std::nullopt;
    }
    return std::nullopt; // env without a program
}

std::vector<std::string> DesktopEntry::arguments() const {
    return command.size() > 1 ? std::vector<std::string>(command.begin() + 1, command.end())
                              : std::vector<std::string>{};
}
