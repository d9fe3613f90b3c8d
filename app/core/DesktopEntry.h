#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An installed application as the desktop knows it: a desktop entry ("<id>.desktop") in an
// "applications" folder of the data folders. Only what starting it needs is read.
struct DesktopEntry {
    std::string id;                     // "org.example.Editor"
    std::filesystem::path file;         // the entry's file
    std::vector<std::string> command;   // its Exec line, split into the program and its arguments
    std::vector<std::string> mimeTypes; // its MimeType list ("x-scheme-handler/mailto", ...)
    bool terminal = false;              // "Terminal=true": it runs in a terminal

    // True for a plain application id: one or more letters, digits, "-", "_" and ".", neither
    // starting nor ending with ".", without ".." and at most 255 bytes. A path ("/", "..") never
    // is one.
    static bool isPlainId(std::string_view id);

    // The system's entry of a plain id, the only kind the program starts: the first file found
    // for it in the system's folders (systemApplicationFolders) that is an application
    // ("Type=Application") shown to the user (not "Hidden=true" nor "NoDisplay=true", and shown
    // on this desktop by "OnlyShowIn" and "NotShowIn" against $XDG_CURRENT_DESKTOP) and has a
    // command. Nothing for any other id; the user's own entries are never looked at.
    static std::optional<DesktopEntry> find(std::string_view id);
    // Whether an application the desktop would start handles `mimeType` (e.g.
    // "x-scheme-handler/mailto" for e-mail links), the user's own entries included.
    static bool anyHandles(std::string_view mimeType);
    // The "applications" folders of the system's data folders ($XDG_DATA_DIRS, else
    // /usr/local/share and /usr/share), in order, leaving out any inside the user's home or data
    // folder (a per-user installation's folder that some desktops add there).
    static std::vector<std::filesystem::path> systemApplicationFolders();
    // The user's own ($XDG_DATA_HOME) and then the system's, as the desktop menu searches them.
    static std::vector<std::filesystem::path> applicationFolders();

    // The entry's "[Desktop Entry]" group read from `text`; nothing when it is not a starting
    // application (see find). Field codes in the command ("%f", "%U", "%i", ...) are dropped, as
    // the entry is started without files; "%%" is a "%".
    static std::optional<DesktopEntry> parse(std::string_view text);

    // The program to start: the command's first word, looked up in PATH when it is not an
    // absolute path; nothing when it is not found.
    std::optional<std::filesystem::path> program() const;
    // The command's other words.
    std::vector<std::string> arguments() const;

private:
    // The first file found for `id` in `folders` decides, as for the desktop's menu.
    static std::optional<DesktopEntry> findIn(std::string_view id,
                                              const std::vector<std::filesystem::path>& folders);
};
