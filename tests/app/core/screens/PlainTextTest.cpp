#include "app/core/screens/PlainText.h"
#include "tests/support/ScreenTest.h"

#include <QApplication>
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

} // namespace
