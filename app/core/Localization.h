#pragma once

#include <string>
#include <string_view>
#include <vector>

// The application's texts, looked up by key in string tables, one JSON object of key to text per
// language in the bundle's "strings" resource folder ("strings/en.json", "strings/pt-BR.json").
class Localization {
public:
    // The language the application is developed in; its table is the fallback of every other.
    static constexpr std::string_view developmentLanguage = "en";

    // The text of `key` in the table of the negotiated language, else in the development
    // language's table, else the key itself.
    static std::string localizedString(std::string_view key);
    // The text of `key` used as a format: each "%@" in turn is replaced by the next argument, as
    // it is (plain substitution, so an argument's own "%@" stays text). Placeholders beyond the
    // arguments stay as they are.
    static std::string localizedFormat(std::string_view key,
                                       const std::vector<std::string>& arguments);

    // The language the texts are shown in: the table negotiated for the user's languages
    // (preferredLocalizations), else the development language.
    static std::string shownLanguage();

    // The languages the bundle has a table for, sorted.
    static std::vector<std::string> bundleLocalizations();

    // The user's languages in order of preference, as language tags ("de-AT"): the application's
    // stored "AppleLanguages" list when there is one, otherwise the environment's LANGUAGE list
    // (colon-separated) followed by the first of LC_ALL, LC_MESSAGES and LANG that is set. POSIX
    // locale names are turned into tags ("pt_BR.UTF-8" gives "pt-BR"); "C" and "POSIX" are
    // skipped.
    static std::vector<std::string> preferredLanguages();

    // The localisation of `available` to use for `preferred`: for the first preferred language
    // that has one, the exact tag (letter case ignored), else its language alone ("de" for
    // "de-AT"), else a regional variant of its language ("pt-BR" for "pt"). When no preferred
    // language matches: the development language, else the first available one. Empty only when
    // nothing is available.
    static std::vector<std::string>
    preferredLocalizations(const std::vector<std::string>& available,
                           const std::vector<std::string>& preferred);
};
