/*
 * Finds a text by negotiating a language between the tables in the bundle and the user's
 * preferences, then looking the key up in that language's table and after it in the development
 * language's. The negotiated language is not kept: each lookup scans the resource folders and
 * reads the preferences again. Parsed tables, in contrast, stay in memory until the process ends,
 * so a table file changed meanwhile is not read again. The matching itself depends only on the two
 * lists it is given.
 */
#include "app/core/Localization.h"

#include "app/core/StringHelpers.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

fs::path stringsDir(const fs::path& resourceDir) {
    return resourceDir / "strings";
}

// The tag up to its first hyphen: "pt-BR" gives "pt". Without a hyphen, find returns npos and the
// whole tag is kept.
std::string_view languageOf(std::string_view tag) {
    return tag.substr(0, tag.find('-'));
}

// "pt_BR.UTF-8@euro" gives "pt-BR"; "C", "POSIX" and empty names give nothing.
std::string tagFromPosixLocale(std::string_view name) {
    // Cutting the suffix comes first, so that "C.UTF-8" is also recognised as "C" below.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

// String tables are read once per file; they are read-only resources.
const Table& tableAt(const fs::path& file) {
    static std::mutex mutex;
    static std::map<fs::path, Table> tables;
    // Held through reading and parsing, so two threads asking for the same file cannot both load
    // it. The returned reference outlives the lock because entries are never erased and std::map
    // does not move its nodes on insertion.
    std::lock_guard lock(mutex);
    if (auto it = tables.find(file); it != tables.end())
        return it->second;
    Table table;
    try {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const auto document = platform::json::parse(text);
        if (!document.is_object())
            throw platform::json::DecodeError({}, "not a JSON object");
        // Values that are not text are skipped, so their keys count as missing.
        for (const auto& [key, value] : document.items())
            if (value.is_string())
                table.emplace(key, value.get<std::string>());
    } catch (const std::exception& error) {
        platform::printLine("String table " + file.string() + " is unreadable: " + error.what());
    }
    // A table that failed to load is stored as well, so its message is printed once and later
    // lookups in it simply find no key.
    return tables.emplace(file, std::move(table)).first->second;
}

// The table file of `language` in the main bundle, if there is one.
std::optional<fs::path> tableFile(const platform::Bundle& bundle, const std::string& language) {
    return bundle.pathForResource(language, "json", "strings");
}

} // namespace

std::string Localization::localizedString(std::string_view key) {
    const auto bundle = platform::Bundle::main();
    for (const auto& language : {shownLanguage(), std::string(developmentLanguage)}) {
        if (auto file = tableFile(*bundle, language)) {
            const Table& table = tableAt(*file);
            if (auto it = table.find(key); it != table.end())
                return it->second;
        }
    }
    return std::string(key);
}

std::string Localization::localizedFormat(std::string_view key,
                                          const std::vector<std::string>& arguments) {
    const std::string format = localizedString(key);
    std::string text;
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        // The search goes on in the format, never in the text built so far. With "%@ of %@" and
        // "3", "7", the first placeholder is at 0 and moves `from` to 2; the second is at 6 and
        // moves it to 8, giving "3 of 7". Surplus arguments are dropped at the break.
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos)
            break;
        text.append(format, from, at - from).append(argument);
        from = at + 2;
    }
    return text.append(format, from);
}

std::string Localization::shownLanguage() {
    const auto negotiated = preferredLocalizations(bundleLocalizations(), preferredLanguages());
    return negotiated.empty() ? std::string(developmentLanguage) : negotiated.front();
}

std::vector<std::string> Localization::bundleLocalizations() {
    std::vector<std::string> languages;
    std::error_code ec;
    for (const auto& dir : platform::Bundle::main()->resourceDirs()) {
        // The error_code overloads make a resource folder without "strings" end this loop instead
        // of throwing.
        for (fs::directory_iterator it(stringsDir(dir), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() == ".json" && it->is_regular_file(ec))
                languages.push_back(it->path().stem().string());
        }
        ec.clear();
    }
    // Several resource folders may hold a table for the same language. unique removes only
    // neighbouring duplicates, hence the sort before it.
    std::sort(languages.begin(), languages.end());
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

std::vector<std::string> Localization::preferredLanguages() {
    // A non-empty stored list replaces the environment entirely; an empty one counts as not
    // stored.
    if (auto stored = platform::UserDefaults::standard().stringArrayForKey("AppleLanguages");
        stored && !stored->empty())
        return *stored;

    std::vector<std::string> languages;
    auto add = [&languages](std::string_view name) {
        if (std::string tag = tagFromPosixLocale(name); !tag.empty())
            languages.push_back(std::move(tag));
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            // "de_AT:en" adds "de-AT", then "en". An empty piece between two colons yields an
            // empty tag, which `add` drops.
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable ends the search even when it adds nothing: LC_ALL=C hides
        // LANG.
        if (value && *value) {
            add(value);
            break;
        }
    }
    return languages;
}

std::vector<std::string>
Localization::preferredLocalizations(const std::vector<std::string>& available,
                                     const std::vector<std::string>& preferred) {
    // Compares in lower case but returns the entry as `available` spells it, since that spelling
    // becomes the table's file name.
    auto find = [&available](auto matches) -> const std::string* {
        for (const auto& candidate : available)
            if (matches(asciiLowercased(candidate)))
                return &candidate;
        return nullptr;
    };
    // All three steps are tried for one preferred language before the next is looked at. With "en"
    // and "pt-BR" available and "fr", "pt" preferred, "fr" fails all three and "pt" reaches
    // "pt-BR" in the last.
    for (const auto& wanted : preferred) {
        const std::string tag = asciiLowercased(wanted);
        const std::string language(languageOf(tag));
        if (tag.empty())
            continue;
        const std::string* match = find([&](const std::string& c) { return c == tag; });
        if (!match)
            match = find([&](const std::string& c) { return c == language; });
        if (!match)
            match = find([&](const std::string& c) { return languageOf(c) == language; });
        if (match)
            return {*match};
    }
    const auto development = std::find(available.begin(), available.end(), developmentLanguage);
    if (development != available.end())
        return {*development};
    if (!available.empty())
        return {available.front()};
    return {};
}
