/*
 * Turns a localisation code into display names using Qt's locale data. Each public function first
 * parses the code, which rejects unknown languages and records whether the code itself names a
 * region. That flag decides whether a region is added in parentheses.
 */
#include "app/ui/settings/LanguageNames.h"

#include <QLocale>
#include <QRegularExpression>

namespace languagenames {

namespace {

struct Parsed {
    QLocale locale;
    bool hasRegion;
};

std::optional<Parsed> parse(const std::string& code) {
    const QString text = QString::fromStdString(code);
    const QLocale locale(text);
    // QLocale falls back to the C locale for a code it can't interpret, so that result counts as
    // unknown.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return std::nullopt;
    // A region is an alphabetic subtag of two letters or a numeric one of three ("es-419").
    bool hasRegion = false;
    // The first subtag is the language and is skipped. "pt-BR" leaves "BR", a region; "zh-Hans"
    // leaves "Hans", whose four letters match neither form.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[-_]"))).mid(1))
        hasRegion = hasRegion || (part.size() == 2 && part.at(0).isLetter()) ||
                    (part.size() == 3 && part.at(0).isDigit());
    return Parsed{locale, hasRegion};
}

} // namespace

std::optional<std::string> englishName(const std::string& code) {
    const auto parsed = parse(code);
    if (!parsed)
        return std::nullopt;
    QString name = QLocale::languageToString(parsed->locale.language());
    // QLocale fills in a default territory even for a bare language, so without the flag "de"
    // would become "German (Germany)".
    if (parsed->hasRegion)
        name += QStringLiteral(" (%1)").arg(QLocale::territoryToString(parsed->locale.territory()));
    return name.toStdString();
}

std::optional<std::string> nativeLanguageName(const std::string& code) {
    const auto parsed = parse(code);
    if (!parsed)
        return std::nullopt;
    // The locale data names English after its default region ("American English").
    if (parsed->locale.language() == QLocale::English)
        return std::string("English");
    const QString name = parsed->locale.nativeLanguageName();
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> nameInItself(const std::string& code) {
    const auto parsed = parse(code);
    if (!parsed)
        return std::nullopt;
    auto name = nativeLanguageName(code);
    // A missing name stays missing, and "de" stays "Deutsch" without a region.
    if (!name || !parsed->hasRegion)
        return name;
    const QString region = parsed->locale.nativeTerritoryName();
    if (region.isEmpty())
        return name;
    return *name + " (" + region.toStdString() + ")";
}

} // namespace languagenames
