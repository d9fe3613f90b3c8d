#include "app/core/Localization.h"
#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::size_t placeholders(const std::string& text) {
    std::size_t count = 0;
    for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2))
        ++count;
    return count;
}

// Every language the language sheet can offer has the whole English table, each text with the
// same number of "%@" as the English one; no dotted key is left as its own text.
TEST(StringTables, EveryLanguageHasEveryKeyWithItsPlaceholders) {
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "resources" / "strings";
    const auto english = platform::json::parse(testsupport::readFile(dir / "en.json"));
    ASSERT_GE(english.size(), 150u);
    std::vector<std::string> languages;
    for (const auto& entry : fs::directory_iterator(dir))
        languages.push_back(entry.path().stem().string());
    std::sort(languages.begin(), languages.end());
    EXPECT_GE(languages.size(), 3u);
    for (const auto& language : languages) {
        SCOPED_TRACE(language);
        const auto table = platform::json::parse(testsupport::readFile(dir / (language + ".json")));
        EXPECT_EQ(table.size(), english.size());
        for (const auto& [key, text] : english.items()) {
            ASSERT_TRUE(table.contains(key)) << key;
            const auto translated = table[key].get<std::string>();
            EXPECT_EQ(placeholders(translated), placeholders(text.get<std::string>())) << key;
            if (key.find('.') != std::string::npos) { // "Cancel" may well read "Cancel"
                EXPECT_NE(translated, key);
            }
            EXPECT_FALSE(translated.empty()) << key;
        }
    }
}

// A language writes its apostrophe one way: a table that uses the typographic ’ anywhere uses it
// throughout, with no straight ' left beside it.
TEST(StringTables, EachLanguageWritesItsApostropheOneWay) {
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "resources" / "strings";
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto table = platform::json::parse(testsupport::readFile(entry.path()));
        std::vector<std::string> straight;
        bool typographic = false;
        for (const auto& [key, value] : table.items()) {
            const std::string text = value.get<std::string>();
            typographic = typographic || text.find("\u2019") != std::string::npos;
            if (text.find('\'') != std::string::npos)
                straight.push_back(key);
        }
        if (typographic) {
            EXPECT_EQ(straight, std::vector<std::string>{}) << entry.path().filename();
        }
    }
}

// German speaks to the user in one form, "Sie", throughout. The invitation a user sends to a
// friend is the user's own words to the friend and says "du".
TEST(StringTables, GermanAddressesTheUserWithSie) {
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "resources" / "strings";
    const auto german = platform::json::parse(testsupport::readFile(dir / "de.json"));
    const std::set<std::string> familiar = {"du",     "dich",   "dir",    "dein",   "deine",
                                            "deinen", "deinem", "deiner", "deines", "euch",
                                            "euer",   "eure",   "euren",  "eurem",  "eurer"};
    const std::set<std::string> toAFriend = {"refer.a.friend.email.subject",
                                             "refer.a.friend.sharing.message %@"};
    for (const auto& [key, value] : german.items()) {
        if (toAFriend.contains(key))
            continue;
        const std::string text = value.get<std::string>();
        std::string word;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const unsigned char c = at < text.size() ? text[at] : ' ';
            if (std::isalpha(c) || c >= 0x80) {
                word += static_cast<char>(std::tolower(c));
                continue;
            }
            EXPECT_FALSE(familiar.contains(word)) << key << ": " << text;
            word.clear();
        }
    }
}

} // namespace
