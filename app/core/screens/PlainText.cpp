/*
 * Keeps labels from reading their text as markup in two ways: label() sets the format as it makes
 * one, and a filter on the application changes labels still on the automatic format when they are
 * polished. Apart from that, wrapped() breaks long text into lines by measuring it.
 */
#include "app/core/screens/PlainText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

namespace {

class PlainTextDefault final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only AutoText is replaced, so a label that asked for rich text keeps it. The event is
        // never consumed, and the label still gets its polish.
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched);
                label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        return false;
    }
};

} // namespace

namespace PlainText {

QLabel* label(QWidget* parent) {
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    return made;
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* made = label(parent);
    made->setText(text);
    return made;
}

void installDefault(QCoreApplication& application) {
    const auto name = QStringLiteral("plainTextDefault");
    // The named child marks the filter as installed, so a second call adds nothing.
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new PlainTextDefault(&application);
    filter->setObjectName(name);
    application.installEventFilter(filter);
}

// Fills each line word by word: with room for five equal characters "aa bb cc" becomes "aa bb" and
// "cc".
QString wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            // A word wider than a line: as much as fits a line, cut after its last "/" there.
            while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
                // Starts at 1 so that each round takes at least one character and the loop ends
                // even when `width` is 0. With room for five equal characters "ab/cdef" first fits
                // "ab/cd", is cut back to "ab/", and leaves "cdef".
                qsizetype fits = 1;
                while (fits < line.size() &&
                       metrics.horizontalAdvance(line.left(fits + 1)) <= width)
                    ++fits;
                // A slash at the very start is no place to cut, as it would stand alone on its
                // line.
                if (const qsizetype slash = line.left(fits).lastIndexOf(QLatin1Char('/'));
                    slash > 0 && slash + 1 < fits)
                    fits = slash + 1;
                // A cut after a high surrogate would split one character in two, so it moves back
                // before the pair when something else is left on the line.
                if (fits > 1 && line[fits - 1].isHighSurrogate())
                    --fits;
                lines << line.left(fits);
                // The rest stays in `line`, so the next word may still join it.
                line = line.mid(fits);
            }
        }
        // Runs for an empty paragraph too, which keeps blank lines in the text.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace PlainText
