/*
 * Loads Qt's own translation for a language and keeps at most one such translator installed,
 * remembered between calls.
 */
#include "app/core/screens/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace QtTranslations {

QString folder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool install(QCoreApplication& application, const std::string& language, const QString& folder) {
    static QPointer<QTranslator> installed;
    // The old translator goes first, so a failed load below leaves none rather than the previous
    // language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto translator = std::make_unique<QTranslator>(&application);
    // qtbase_<language>.qm, else the file of its language alone ("pt" for "pt-BR").
    if (!translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    // The application, as parent, now owns the translator; the QPointer turns null if it is
    // deleted there.
    installed = translator.release();
    return true;
}

} // namespace QtTranslations
