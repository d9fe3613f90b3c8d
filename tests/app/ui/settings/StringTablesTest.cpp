#include "app/core/Localization.h"
#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
