/*
 * Follows a text from the user's languages to the string shown. Preferred languages come from a
 * stored setting or the environment, are matched against the tables in the bundle, and the chosen
 * table is searched before English and finally the key itself. Placeholders are filled in after
 * that lookup. Environment variables, defaults and the main bundle are process-wide, so the steps
 * within a test build on one another.
 */
#include "app/core/LanguageLocale.h"
#include "app/core/Localization.h"
#include "tests/app/core/StoreTestSupport.h"

using namespace storetest;
using Languages = std::vector<std::string>;

TEST(LanguageNegotiation, PicksExactThenLanguageThenRegionThenDevelopmentLanguage) {
    const Languages available = {"de", "en", "fr-CA", "pt-BR", "zh-Hans"};
    struct Case {
        Languages preferred;
        Languages expected;
    };
    // Each preference is tried in full before the next: de-AT settles for de although en would
    // match exactly. For it, fr-FR the first finds nothing and the second takes another region,
    // fr-CA. Case is ignored, but the answer has the spelling of the available list.
    const Case cases[] = {
        {{"de-AT", "en"}, {"de"}},
        {{"pt-br"}, {"pt-BR"}},
        {{"pt"}, {"pt-BR"}},
        {{"fr"}, {"fr-CA"}},
        {{"zh-Hans-CN"}, {"zh-Hans"}},
        {{"it", "fr-FR"}, {"fr-CA"}},
        {{"it"}, {"en"}},
        {{}, {"en"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Localization::preferredLocalizations(available, c.preferred), c.expected)
            << (c.preferred.empty() ? "(none)" : c.preferred.front());
    // With neither a match nor English on offer, the first available language is used.
    EXPECT_EQ(Localization::preferredLocalizations({"es", "it"}, {"ja"}), Languages{"es"});
    EXPECT_EQ(Localization::preferredLocalizations({}, {"de"}), Languages{});
}

namespace {
class Localisation : public StoreTest {};
} // namespace

TEST_F(Localisation, PreferredLanguagesComeFromTheEnvironment) {
    ::unsetenv("LANG");
    EXPECT_EQ(Localization::preferredLanguages(), Languages{});
    ::setenv("LANG", "C.UTF-8", 1);
    // The C locale names no language, so it adds nothing to the list.
    EXPECT_EQ(Localization::preferredLanguages(), Languages{});
    ::setenv("LANG", "fr_CA.UTF-8", 1);
    ::setenv("LC_MESSAGES", "de_DE@euro", 1);
    // LC_MESSAGES outranks LANG, which is still set to fr_CA. The @euro suffix is dropped and the
    // underscore becomes a hyphen.
    EXPECT_EQ(Localization::preferredLanguages(), Languages{"de-DE"});
    ::setenv("LC_ALL", "it_IT", 1);
    ::setenv("LANGUAGE", "pt_BR:es::POSIX", 1);
    // The entries of LANGUAGE come first, without the blank one and POSIX. LC_ALL follows and
    // hides the LC_MESSAGES value set earlier.
    EXPECT_EQ(Localization::preferredLanguages(), (Languages{"pt-BR", "es", "it-IT"}));

    // A stored list replaces the environment's languages and is not merged with them.
    defaults().set("AppleLanguages", platform::DefaultsArray{"ja", "en"});
    EXPECT_EQ(Localization::preferredLanguages(), (Languages{"ja", "en"}));
}

TEST_F(Localisation, LooksUpTheNegotiatedTableThenEnglishThenTheKey) {
    writeStrings("de", R"({"appearance.light": "Hell", "only.german": "Nur"})");
    // Deliberately broken JSON: French still counts as available, but its lookups have to fall
    // through to English.
    writeStrings("fr", R"({"broken": )");
    EXPECT_EQ(Localization::bundleLocalizations(), (Languages{"de", "en", "fr"}));

    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(Localization::shownLanguage(), "de");
    EXPECT_EQ(languageLocale().language(), QLocale::German); // month names in dates, too
    EXPECT_EQ(Localization::localizedString("appearance.light"), "Hell");
    EXPECT_EQ(Localization::localizedString("appearance.dark"), "Dark");
    EXPECT_EQ(Localization::localizedString("missing.key"), "missing.key");

    ::setenv("LANG", "en_GB.UTF-8", 1);
    EXPECT_EQ(languageLocale().language(), QLocale::English);
    EXPECT_EQ(Localization::localizedString("appearance.light"), "Light");
    // The German table isn't searched once English is negotiated, so the key comes back.
    EXPECT_EQ(Localization::localizedString("only.german"), "only.german");

    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(Localization::localizedString("appearance.light"), "Light")
        << "an unreadable table falls back";
}

TEST_F(Localisation, FormatsFillEachPlaceholderInTurnAsPlainText) {
    writeStrings("en", R"({"ticket %@": "Ticket %@ of %@.", "plain": "No placeholder"})");
    struct Row {
        const char* key;
        std::vector<std::string> arguments;
        const char* text;
    };
    // Filling is a single pass over the format. In the second row the %@ inside the first argument
    // isn't filled again, so %s lands in the format's own second placeholder. Missing arguments
    // leave their placeholder standing, and surplus ones are ignored.
    const Row rows[] = {
        {"ticket %@", {"T-1", "you"}, "Ticket T-1 of you."},
        {"ticket %@", {"%@ %d $(x)", "%s"}, "Ticket %@ %d $(x) of %s."}, // arguments stay text
        {"ticket %@", {"9"}, "Ticket 9 of %@."},
        {"plain", {"extra"}, "No placeholder"},
        {"missing %@", {"9"}, "missing 9"}, // a key without a text is its own format
    };
    for (const auto& row : rows)
        EXPECT_EQ(Localization::localizedFormat(row.key, row.arguments), row.text) << row.key;
}

TEST(ShippedStrings, TheEnglishTableHoldsTheAppearanceTitles) {
    // Reads the resources in the source tree instead of a test table. The bundle is global and
    // there is no fixture here to restore it, hence the reset at the end.
    platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
        platform::Bundle::InfoDictionary{},
        std::vector<std::filesystem::path>{std::filesystem::path(VELMORA_SOURCE_DIR) /
                                           "resources"}));
    ::setenv("LANG", "en_US.UTF-8", 1);
    // A failed lookup returns the key, so any other result means a text was found.
    for (const char* key : {"appearance.system.default", "appearance.light", "appearance.dark"})
        EXPECT_NE(Localization::localizedString(key), key);
    platform::Bundle::setMainForTesting(nullptr);
}
