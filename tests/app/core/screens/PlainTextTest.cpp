#include "app/core/screens/PlainText.h"
#include "tests/support/ScreenTest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using PlainTextTest = testsupport::ScreenTest;

// With the application's default, a label made anywhere (a screen's own, one of Qt's dialogs)
// shows outside text literally; a label that asks for rich text keeps it.
TEST_F(PlainTextTest, TheApplicationsDefaultMakesEveryLabelPlainUnlessItAsksForRichText) {
    PlainText::installDefault(*QApplication::instance());
    PlainText::installDefault(*QApplication::instance()); // once is enough
    const QString hostile = hostileMarkup();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* automatic = new QLabel(hostile);
    auto* rich = new QLabel(QStringLiteral("<b>%1</b>").arg(hostile.toHtmlEscaped()));
    rich->setTextFormat(Qt::RichText);
    layout->addWidget(automatic);
    layout->addWidget(rich);
    window.show();
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
    expectShownAsPlainText(window, hostile);

    auto* later = new QLabel(&window); // made after the window showed
    layout->addWidget(later);
    later->show();
    later->setText(hostile);
    EXPECT_EQ(later->textFormat(), Qt::PlainText);
}

TEST_F(PlainTextTest, LabelsAndTooltipsShowTheTextAsItStands) {
    const QString hostile = hostileMarkup();
    QWidget window;
    PlainText::label(hostile, &window);
    PlainText::label(&window)->setText(hostile + " (later)");
    expectShownAsPlainText(window, hostile); // before anything is laid out
    expectShownAsPlainText(window, hostile + " (later)");

    // Qt's own tooltip label is one of the application's labels too.
    window.setToolTip(hostile);
    window.resize(200, 80);
    window.show();
    const auto tip = toolTipAt(window, window.rect().center());
    EXPECT_EQ(tip.drawn, hostile);
    EXPECT_EQ(tip.format, Qt::PlainText);
}

// Wrapped for a tooltip: lines at spaces, each no wider than asked; a link wider than a line is
// cut after a "/" where one fits; the text's own line breaks stay, and every character.
TEST_F(PlainTextTest, WrappedBreaksAtSpacesAndCutsAWideLinkAfterASlash) {
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QStringLiteral("Join with my link and"));
    const QString text =
        QStringLiteral("Join with my link and we both get a month: "
                       "https://www.velmora.test/invite/a-rather-long-name\nThanks!");
    const QString shown = PlainText::wrapped(text, metrics, width);
    const QStringList lines = shown.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_EQ(lines.first().toStdString(), "Join with my link and") << shown.toStdString();
    EXPECT_EQ(lines.last().toStdString(), "Thanks!") << shown.toStdString();
    const auto unbroken = [](QString all) {
        return all.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(unbroken(shown), unbroken(text));
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QLatin1Char('/')) || !(line.contains(QLatin1String("velmora")) ||
                                                         line.startsWith(QLatin1String("http"))))
            << shown.toStdString();
    EXPECT_EQ(PlainText::wrapped(QStringLiteral("Short"), metrics, width).toStdString(), "Short");
}

} // namespace
