#pragma once

#include <QLocale>

// The locale of the language the application's texts are shown in (Localization::shownLanguage),
// so that dates written with month names read in that language whatever the system's locale.
QLocale languageLocale();
