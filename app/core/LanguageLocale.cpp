/*
 * Builds the QLocale anew from the negotiated language tag on each call.
 */
#include "app/core/LanguageLocale.h"

#include "app/core/Localization.h"

QLocale languageLocale() {
    return QLocale(QString::fromStdString(Localization::shownLanguage()));
}
