#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace testsupport {

// Finds English in texts shown in another language ("de", "fr"): a text of the English string
// table that the language's own table does not have (a loanword both tables use, "Support",
// "Update", does not count), or a word only English uses ("the", "your", "please", ...).
class EnglishLeftovers {
public:
    // Reads the English table and the language's from the source tree's resources.
    explicit EnglishLeftovers(const QString& language);

    // The English found in `text` once every text of `kept` is taken out of it; empty when there
    // is none.
    QString englishIn(const QString& text, const QStringList& kept = {}) const;

    // One line per text shown in `root` (labels, buttons, pop-up entries, field placeholders,
    // list rows and headers, tab and window titles) that holds English after `kept` is taken out.
    std::vector<std::string> problems(const QWidget& root, const QStringList& kept) const;

private:
    QStringList englishPhrases_;
};

} // namespace testsupport
