#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An installed application as the desktop knows it: a desktop entry ("<id>.desktop") in the
// "applications" folder of the user's data folder ($XDG_DATA_HOME) or of one of the system's
// ($XDG_DATA_DIRS, in order), the user's first, as the desktop menu finds them. Only what
// starting it needs is read.
struct DesktopEntry {
    std::string id;                     // "org.example.Editor"
    std::filesystem::path file;         // the entry's file
    std::vector<std::string> command;   // its Exec line, split into the program and its arguments
    std::vector<std::string> mimeTypes; // its MimeType list ("x-scheme-handler/mailto", ...)

    // True for a plain application id: one or more letters, digits, "-", "_" and ".", neither
    // starting nor ending with ".", without ".." and at most 255 bytes. A path ("/", "..") never
    // is one.
    static bool isPlainId(std::string_view id);

    // The entry of a plain id that the desktop would start: the first file found for it that is
    // an application ("Type=Application") shown to the user (not "Hidden=true", which hides a
    // system entry, nor "NoDisplay=true", and shown on this desktop by "OnlyShowIn" and
    // "NotShowIn" against $XDG_CURRENT_DESKTOP) and has a command. Nothing for any other id.
    static std::optional<DesktopEntry> find(std::string_view id);
    // Whether an application the desktop would start handles `mimeType` (e.g.
    // "x-scheme-handler/mailto" for e-mail links).
    static bool anyHandles(std::string_view mimeType);
    // The folders searched, in order.
    static std::vector<std::filesystem::path> applicationFolders();

    // The entry's "[Desktop Entry]" group read from `text`; nothing when it is not a starting
    // application (see find). Field codes in the command ("%f", "%U", "%i", ...) are dropped, as
    // the entry is started without files; "%%" is a "%".
    static std::optional<DesktopEntry> parse(std::string_view text);

    // The program to start: the command's first word, looked up in PATH when it is not an
    // absolute path; nothing when it is not found.
    std::optional<std::filesystem::path> program() const;
    // The program the command finally runs: the program itself, or for an "env" wrapper
    // ("env [-i] [-u NAME] [-C DIR] [NAME=value]... program ...") the program env runs, looked
    // up in the PATH env gives it, through any number of wrappers. Nothing when it is not found
    // or env is given an option not read here (-S makes a new command of a string).
    std::optional<std::filesystem::path> runProgram() const;
    // The command's other words.
    std::vector<std::string> arguments() const;
};
