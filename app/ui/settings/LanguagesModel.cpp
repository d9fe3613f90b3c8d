/*
 * Builds the language rows, tracks which one is selected and stores the chosen code. Loading comes
 * first, since selection and change both look rows up in the loaded list. Storing a choice does
 * not rebuild the rows, so the current mark moves only at the next load.
 */
#include "app/ui/settings/LanguagesModel.h"

#include "app/core/Localization.h"
#include "app/ui/settings/LanguageNames.h"

LanguagesModel::LanguagesModel(AppPreferences appPreferences)
    : appPreferences_(std::move(appPreferences)) {}

std::vector<LanguagesModel::Language>
LanguagesModel::buildLanguages(const std::vector<std::string>& codes,
                               const std::string& preferred) {
    std::vector<Language> list;
    for (const auto& code : codes) {
        const auto englishName = languagenames::englishName(code);
        if (!englishName)
            continue;
        const auto nativeName = languagenames::nativeLanguageName(code);
        // Without a native name the row shows the English name alone. The mark needs an exact
        // match: a preferred "pt" does not mark "pt-BR".
        list.push_back({code, nativeName ? *englishName + " - " + *nativeName : *englishName,
                        code == preferred});
    }
    return list;
}

void LanguagesModel::load() {
    languages.set(buildLanguages(Localization::bundleLocalizations(),
                                 appPreferences_.preferredLanguageCode()));
}

void LanguagesModel::setSelectionIndexes(const std::vector<int>& indexes) {
    if (indexes.empty())
        return;
    const int row = indexes.front();
    const auto& list = languages.get();
    // With three rows, valid indexes are 0 to 2; -1 or 3 clears the selection and disables the
    // button.
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) {
        selection_.reset();
        enableChangeButton.set(false);
        return;
    }
    selection_ = row;
    enableChangeButton.set(!list[static_cast<std::size_t>(row)].selected);
}

bool LanguagesModel::change() {
    const auto& list = languages.get();
    // Loading keeps the old selection, so the index is checked again against the present list.
    if (!selection_ || static_cast<std::size_t>(*selection_) >= list.size())
        return false;
    appPreferences_.setPreferredLanguageCode(list[static_cast<std::size_t>(*selection_)].code);
    return true;
}
