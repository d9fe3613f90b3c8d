#pragma once

#include <QString>

#include <string>

class QCoreApplication;

// Qt's own texts (the key names of shortcuts in menus, "Ctrl" as "Strg"; the standard buttons
// and context menus of Qt's widgets and dialogs) in the language of the application's texts,
// from the translations Qt installs (Debian's qt6-translations-l10n).
namespace QtTranslations {

// Where Qt's translations are looked up: Qt's own translations folder.
QString folder();

// Installs Qt's translation of `language` (a tag such as "de" or "pt-BR") from `folder` into the
// application, in place of one installed before; answers whether one was found. Without one
// (none installed for that language) Qt's texts are English.
bool install(QCoreApplication& application, const std::string& language,
             const QString& folder = QtTranslations::folder());

} // namespace QtTranslations
