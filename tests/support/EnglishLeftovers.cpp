/*
 * Searches the texts a widget tree shows in another language for English that was left in them.
 * The constructor turns the English string table into a list of phrases that the other language's
 * table does not contain. `problems` gathers the texts by kind of widget and hands them to
 * `englishIn`, which looks for such a phrase first and then for a single word from a fixed list.
 * The phrase list does not change after construction, so one object can judge many widgets.
 */
#include "tests/support/EnglishLeftovers.h"

#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <map>

namespace testsupport {

namespace {

// Words of English that German and French do not use, not even as loanwords (compounds such as
// "Peer-to-Peer" and "Pop-up" are one word here).
const QSet<QString>& englishWords() {
    // Entries are in lower case with a straight apostrophe, because `englishIn` lowers a word
    // before the lookup and `words` turns the curly apostrophe into the straight one. An entry
    // spelled otherwise would never match.
    static const QSet<QString> words = {
        "the",    "and",    "your",   "you",    "you're", "you'll", "with",    "this",   "that",
        "these",  "those",  "is",     "are",    "were",   "for",    "not",     "please", "could",
        "can",    "cannot", "can't",  "don't",  "doesn't", "didn't", "won't",  "isn't",  "aren't",
        "wasn't", "couldn't", "it's", "from",   "have",   "has",    "been",    "here",   "there",
        "what",   "when",   "which",  "would",  "should", "our",    "we",      "we're",  "they",
        "their",  "its",    "of",     "to",     "be",     "by",     "if",      "now",    "yet",
        "some",   "any",    "only",   "than",   "then",   "about",  "before",  "into",   "just",
        "more",   "again",  "them",   "he",     "she",    "my",     "how",     "why",    "who",
        "where",  "while",  "yes"};
    return words;
}

using Table = std::map<std::string, std::string>;

Table readTable(const QString& language) {
    const auto file = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "strings" /
                      (language.toStdString() + ".json");
    Table table;
    const auto document = platform::json::parse(readFile(file));
    // Entries whose value is not a string, such as a nested object, are left out.
    for (const auto& [key, value] : document.items())
        if (value.is_string())
            table.emplace(key, value.get<std::string>());
    return table;
}

bool wordCharacter(QChar c) {
    return c.isLetterOrNumber();
}

// Where `phrase` stands in `text` as whole words, from `from` on; -1 when nowhere.
qsizetype wholeWordsAt(const QString& text, const QString& phrase, qsizetype from = 0) {
    // A hit inside a longer word does not end the search; it goes on one character further. For
    // "port" in "Support port" the hit at 3 is refused because a "p" stands before it, and 8 is
    // returned.
    for (qsizetype at = text.indexOf(phrase, from); at >= 0; at = text.indexOf(phrase, at + 1)) {
        const qsizetype end = at + phrase.size();
        // A boundary is asked for only where the phrase itself begins or ends with a letter or
        // digit, so "(none)" may touch a letter. `front` and `back` need a phrase that is not
        // empty; the constructor makes sure of that by asking for two letters first.
        const bool startsClean = at == 0 || !wordCharacter(phrase.front()) ||
                                 !wordCharacter(text.at(at - 1));
        const bool endsClean = end == text.size() || !wordCharacter(phrase.back()) ||
                               !wordCharacter(text.at(end));
        if (startsClean && endsClean)
            return at;
    }
    return -1;
}

// The words of `text`: runs of letters, digits, hyphens and apostrophes ("don't", "Peer-to-Peer").
QStringList words(const QString& text) {
    QStringList found;
    QString word;
    auto finish = [&] {
        // Quotes and dashes around a word would spoil the lookup: "'the'" becomes "the", and a
        // lone "-" becomes empty and is dropped.
        while (!word.isEmpty() && (word.front() == u'-' || word.front() == u'\''))
            word.remove(0, 1);
        while (!word.isEmpty() && (word.back() == u'-' || word.back() == u'\''))
            word.chop(1);
        if (!word.isEmpty())
            found.push_back(word);
        word.clear();
    };
    for (QChar c : text) {
        // Typeset texts write "don’t" with U+2019; the word list has the straight form.
        if (c == u'\u2019')
            c = u'\'';
        if (c.isLetterOrNumber() || c == u'-' || c == u'\'')
            word.append(c);
        else
            finish();
    }
    // The last word has no separator after it to end it.
    finish();
    return found;
}

// An acronym ("IT", "VPN") is no word of any one language.
bool acronym(const QString& word) {
    // A number such as "2024" passes too, as upper-casing leaves it unchanged. A single letter
    // does not.
    return word.size() > 1 && word == word.toUpper();
}

QString withoutMnemonics(QString text) {
    // "&&" stands for a visible ampersand and is parked as a control character while the single
    // ones are removed: "Save && &Quit" becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The widget is not owned. It is kept to name the place in the report, so the list must not
// outlive the widgets.
struct ShownText {
    const QWidget* widget;
    QString text;
};

void addItemTexts(const QAbstractItemView& view, std::vector<ShownText>& texts) {
    const QAbstractItemModel* model = view.model();
    if (!model)
        return;
    // A header is an item view too, but its titles come from `headerData` and not from cells, so
    // it is dealt with before the row loop.
    if (const auto* header = qobject_cast<const QHeaderView*>(&view)) {
        for (int section = 0; section < header->count(); ++section)
            if (!header->isSectionHidden(section))
                texts.push_back({&view, model->headerData(section, header->orientation())
                                            .toString()});
        return;
    }
    // Bounds the work on long lists: rows from the 201st on are not read. Rows below another row
    // are not visited either, as the indexes are taken directly under the root index.
    constexpr int rowLimit = 200;
    for (int row = 0; row < std::min(model->rowCount(view.rootIndex()), rowLimit); ++row)
        for (int column = 0; column < model->columnCount(view.rootIndex()); ++column)
            texts.push_back(
                {&view, model->index(row, column, view.rootIndex()).data().toString()});
}

void addTexts(const QWidget& widget, std::vector<ShownText>& texts) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // A label holds either a picture or a text, so one with a picture has nothing to judge.
        if (!label->pixmap().isNull())
            return;
        // Markup is reduced to its visible text; otherwise tag and attribute names would be judged
        // as words.
        const bool markup = label->textFormat() == Qt::RichText ||
                            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        texts.push_back({&widget, markup ? QTextDocumentFragment::fromHtml(label->text())
                                               .toPlainText()
                                         : label->text()});
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        texts.push_back({&widget, withoutMnemonics(button->text())});
    } else if (const auto* popUp = qobject_cast<const QComboBox*>(&widget)) {
        // Takes every entry, not just the current one, so the pop-up need not be opened.
        for (int item = 0; item < popUp->count(); ++item)
            texts.push_back({&widget, popUp->itemText(item)});
    } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        // What stands in the field is not judged, only its placeholder; the two text areas below
        // are treated alike.
        texts.push_back({&widget, field->placeholderText()});
    } else if (const auto* area = qobject_cast<const QPlainTextEdit*>(&widget)) {
        texts.push_back({&widget, area->placeholderText()});
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        texts.push_back({&widget, rich->placeholderText()});
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
        for (int tab = 0; tab < tabs->count(); ++tab)
            texts.push_back({&widget, withoutMnemonics(tabs->tabText(tab))});
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        texts.push_back({&widget, withoutMnemonics(group->title())});
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
        addItemTexts(*view, texts);
    }
}

} // namespace

// Builds the phrases from the English entries whose text differs from the other table's entry of
// the same key, or that have no entry there. What is left after the checks below is taken as a
// sign of English wherever it appears.
EnglishLeftovers::EnglishLeftovers(const QString& language) {
    const Table english = readTable(QStringLiteral("en"));
    const Table other = readTable(language);
    QStringList otherTexts;
    for (const auto& [key, text] : other)
        otherTexts.push_back(QString::fromStdString(text));
    // A phrase the other table uses too is no sign of English.
    auto usedByOther = [&otherTexts](const QString& phrase) {
        for (const QString& text : otherTexts)
            if (wholeWordsAt(text, phrase) >= 0)
                return true;
        return false;
    };
    for (const auto& [key, text] : english) {
        const auto translated = other.find(key);
        if (translated != other.end() && translated->second == text)
            continue;
        // "%@" is filled in before a text is shown, so the whole entry would not be found. "Delete
        // %@ now" gives the two phrases "Delete" and "now".
        for (QString part : QString::fromStdString(text).split(QRegularExpression("%@|\\n"))) {
            part = part.trimmed();
            const auto letters = std::count_if(part.begin(), part.end(),
                                               [](QChar c) { return c.isLetter(); });
            // The letter count comes first: it drops empty parts and bare punctuation before
            // `usedByOther` searches for them. The last test keeps a phrase that several entries
            // share from being listed twice.
            if (letters >= 2 && !usedByOther(part) && !englishPhrases_.contains(part))
                englishPhrases_.push_back(part);
        }
    }
    // The longest first, so that the line names the whole phrase.
    std::sort(englishPhrases_.begin(), englishPhrases_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString EnglishLeftovers::englishIn(const QString& text, const QStringList& kept) const {
    QString rest = text;
    // A kept text gives way to a space, not to nothing, so that the words on both sides of it do
    // not run together into a new one. An empty entry is skipped because it would match at every
    // position.
    for (const QString& keep : kept)
        if (!keep.isEmpty())
            rest.replace(keep, QStringLiteral(" "));
    for (const QString& phrase : englishPhrases_)
        if (wholeWordsAt(rest, phrase) >= 0)
            return phrase;
    // Reached when no table phrase was found, this catches English that does not come from the
    // table. The word is returned as written in the text, though the lookup ignores case.
    for (const QString& word : words(rest))
        if (!acronym(word) && englishWords().contains(word.toLower()))
            return word;
    return {};
}

// Judges `root` apart from its descendants, because `findChildren` does not include the widget it
// is called on.
std::vector<std::string> EnglishLeftovers::problems(const QWidget& root,
                                                    const QStringList& kept) const {
    std::vector<ShownText> texts;
    if (root.isWindow())
        texts.push_back({&root, root.windowTitle()});
    addTexts(root, texts);
    // Dialogs and other children that are windows of their own are left out, since their
    // `window()` is not that of `root`.
    for (const QWidget* widget : root.findChildren<QWidget*>())
        if (widget->window() == root.window() && judgedWithin(*widget, root))
            addTexts(*widget, texts);
    std::vector<std::string> found;
    for (const auto& [widget, text] : texts) {
        // The whole text is judged; just the quotation in the report is cut to 60 characters.
        const QString english = englishIn(text, kept);
        if (!english.isEmpty())
            found.push_back("English text: " + widgetName(*widget) + " \"" +
                            text.left(60).toStdString() + "\" (\"" + english.toStdString() +
                            "\")");
    }
    return found;
}

} // namespace testsupport
