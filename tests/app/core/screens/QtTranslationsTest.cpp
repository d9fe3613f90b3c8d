#include "app/core/screens/QtTranslations.h"
#include "tests/support/DrawnText.h"
#include "tests/support/ScreenTest.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

namespace {

using QtTranslationsTest = testsupport::ScreenTest;

// What a menu entry with the shortcut Ctrl+Q draws beside its title.
QString drawnShortcut() {
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.popup(QPoint(10, 10));
    QString drawn;
    for (const auto& run : testsupport::drawnText(menu))
        if (run.text != QLatin1String("Quit"))
            drawn += run.text;
    menu.close();
    return drawn;
}

// Qt's own texts follow the language they are installed for: the key names in a menu's
// shortcut, the standard buttons; for a language Qt has no translation of, and after it, they
// are English.
TEST_F(QtTranslationsTest, QtsOwnTextsFollowTheInstalledLanguage) {
    struct Row {
        std::string language;
        bool found;
        QString shortcut;
        QString cancel;
    };
    for (const Row& row :
         {Row{"de", true, "Strg+Q", "Abbrechen"}, Row{"fr", true, "Ctrl+Q", "Annuler"},
          Row{"de-AT", true, "Strg+Q", "Abbrechen"}, Row{"xx", false, "Ctrl+Q", "Cancel"}}) {
        SCOPED_TRACE(row.language);
        EXPECT_EQ(QtTranslations::install(*QApplication::instance(), row.language), row.found);
        EXPECT_EQ(drawnShortcut(), row.shortcut);
        const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), row.cancel);
    }
}

} // namespace
