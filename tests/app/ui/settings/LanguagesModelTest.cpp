/*
 * Checks the language list and the change action behind it. The first test calls the list builder
 * with plain codes; the second runs the model through its sequence: load, select by index, read
 * the button state, change, then load a second model to see the stored code marked.
 */
#include "app/ui/settings/LanguagesModel.h"
#include "tests/app/core/StoreTestSupport.h"

namespace {

using Language = LanguagesModel::Language;

class LanguageSheet : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const char* code : {"en", "de", "fr"})
            writeStrings(code, "{}");
    }
};

} // namespace

TEST(LanguageList, EnglishAndNativeNamesInTheBundlesOrder) {
    // "xx" yields no row, so five codes give four languages and the later ones move up.
    EXPECT_EQ(LanguagesModel::buildLanguages({"en", "de", "pt-BR", "xx", "fr"}, "de"),
              (std::vector<Language>{{"en", "English - English", false},
                                     {"de", "German - Deutsch", true},
                                     {"pt-BR", "Portuguese (Brazil) - português", false},
                                     {"fr", "French - français", false}}));
    EXPECT_TRUE(LanguagesModel::buildLanguages({}, "en").empty());
    // The preferred code is compared as it is written.
    EXPECT_FALSE(LanguagesModel::buildLanguages({"de"}, "de-DE")[0].selected);
}

TEST_F(LanguageSheet, ChangeIsEnabledOnlyForAnotherLanguageAndStoresItsCode) {
    AppPreferences().setPreferredLanguageCode("fr");
    LanguagesModel sheet;
    sheet.load();
    ASSERT_EQ(sheet.languages.get().size(), 3u);
    EXPECT_EQ(sheet.languages.get()[2], (Language{"fr", "French - français", true}));
    EXPECT_FALSE(sheet.enableChangeButton.get());
    EXPECT_FALSE(sheet.change()); // no selection yet

    // The sheet lists the three codes as de, en, fr whatever order SetUp wrote them in, so index 1
    // is "en".
    sheet.setSelectionIndexes({1});
    EXPECT_TRUE(sheet.enableChangeButton.get());
    sheet.setSelectionIndexes({}); // no selection: the button stays as it was
    EXPECT_TRUE(sheet.enableChangeButton.get());
    // Index 2 is the current "fr", so the button goes off although index 0 is another language.
    sheet.setSelectionIndexes({2, 0});
    EXPECT_FALSE(sheet.enableChangeButton.get());
    // Index 7 lies beyond the three rows and counts as nothing to change to.
    sheet.setSelectionIndexes({7});
    EXPECT_FALSE(sheet.enableChangeButton.get());
    EXPECT_FALSE(sheet.change());

    sheet.setSelectionIndexes({1});
    ASSERT_TRUE(sheet.change());
    EXPECT_EQ(AppPreferences().preferredLanguageCode(), "en");

    // Opened again, the new language is the marked one.
    LanguagesModel again;
    again.load();
    EXPECT_TRUE(again.languages.get()[1].selected);
    EXPECT_FALSE(again.languages.get()[2].selected);
}
