#pragma once

#include "app/core/AppPreferences.h"
#include "platform/observable/Observable.h"

#include <optional>
#include <string>
#include <vector>

// The language sheet's list: the bundle's languages by English and native name, the current
// choice marked. Change is enabled only for another language than the current one. Main thread
// only.
class LanguagesModel {
public:
    struct Language {
        std::string code; // as the bundle lists it
        std::string name; // "German - Deutsch", or the English name alone
        bool selected;    // the current choice
        friend bool operator==(const Language&, const Language&) = default;
    };

    explicit LanguagesModel(AppPreferences appPreferences = AppPreferences());

    // The rows for the bundle's localisations (`codes`, in their order): codes without an English
    // name are left out.
    static std::vector<Language> buildLanguages(const std::vector<std::string>& codes,
                                                const std::string& preferred);

    // Built when the sheet loads.
    platform::Observable<std::vector<Language>> languages;
    platform::Observable<bool> enableChangeButton{false};

    // Builds the list from the bundle's string tables.
    void load();
    // The table's selection: its first row decides the Change button; none leaves it as it was.
    void setSelectionIndexes(const std::vector<int>& indexes);
    // Stores the selected row's code. False (nothing stored) without a selection in the list.
    bool change();

    std::optional<int> selectedIndex() const { return selection_; }

private:
    AppPreferences appPreferences_;
    std::optional<int> selection_;
};
