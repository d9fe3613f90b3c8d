#pragma once

#include "app/core/LanguageLocale.h"
#include "app/core/PreservedPreferences.h"

#include <QLocale>

#include <string>

// The model of the ping refresh view: the text of the last latency ordering's time.
class ExploreModel {
public:
    explicit ExploreModel(PreservedPreferences preference = PreservedPreferences());

    // The per-user pingedAt as "MMMM dd, yyyy HH:mm" (calendar year, 24-hour clock) in local
    // time, with the month names of the locale (by default the language the texts are shown in);
    // "N/A" when there is none.
    std::string pingedAtText(const QLocale& locale = languageLocale()) const;

    PreservedPreferences preference;
};
