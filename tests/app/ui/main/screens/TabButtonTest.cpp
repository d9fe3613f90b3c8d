/*
 * Checks a tab button's count badge and its title colours by setting values and reading back
 * geometry, child widgets and palette. One button is kept through all the rows of a test, so
 * changes from one state to the next are covered as well as the states themselves.
 */
#include "app/core/Localization.h"
#include "app/ui/main/screens/TabButton.h"
#include "tests/support/ScreenTest.h"

#include <QFrame>
#include <QLabel>

namespace {

using TabButtonTest = testsupport::ScreenTest;

TEST_F(TabButtonTest, BadgeFollowsTheCount) {
    TabButton button;
    button.setText(QString::fromStdString(Localization::localizedString("main.tab.notifications")));
    button.resize(180, 40);
    button.show();
    struct Row {
        int count;
        const char* shown; // nullptr: no badge
    };
    // The order matters: the badge appears, widens, goes away at zero, comes back for a single
    // digit, and goes away again for a negative count.
    const Row rows[] = {{0, nullptr}, {1, "1"}, {150, "150"},
                        {0, nullptr}, {4, "4"}, {-3, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        button.setCount(row.count);
        // The count is kept as given, so -3 reads back as -3 although no badge shows.
        EXPECT_EQ(button.count(), row.count);
        if (!row.shown) {
            EXPECT_EQ(button.badgeBox(), nullptr);
            // The frame must be gone from the button's children, not merely hidden or forgotten by
            // the accessor.
            EXPECT_EQ(button.findChild<QFrame*>(QStringLiteral("badgeBox")), nullptr);
            continue;
        }
        ASSERT_NE(button.badgeBox(), nullptr);
        EXPECT_EQ(button.badgeLabel()->text(), QLatin1String(row.shown));
        const QRect badge = button.badgeBox()->geometry();
        EXPECT_EQ(badge.height(), 22);
        if (row.count < 10) {
            EXPECT_EQ(badge.width(), 22); // a circle
        }
        // The whole count shows: nothing is clipped or abbreviated.
        EXPECT_GE(badge.width(), button.badgeLabel()->sizeHint().width());
        // QRect::right() is x + width - 1, hence the + 1. On a button 180 wide the badge ends at
        // 170.
        EXPECT_EQ(badge.right() + 1, button.width() - 10); // trailing edge 10 inside
        // Both centres round the same way: for a height of 40 they are 19, which puts a badge 22
        // high at top 9.
        EXPECT_EQ(badge.center().y(), QRect(QPoint(), button.size()).center().y());
    }
    button.setCount(150);
    saveScreenshot(button, "tab-button-badge");
}

TEST_F(TabButtonTest, ColoursTakeEffectAtTheNextSelection) {
    TabButton button;
    button.selectedTitleColor = Qt::red;
    button.titleColor = Qt::blue;
    button.setSelected(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(button.font().weight(), QFont::Medium);
    // Setting the field repaints nothing; green shows only after the button is deselected and
    // selected again below.
    button.selectedTitleColor = Qt::green; // stored only
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    button.setSelected(false);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::blue));
    button.setSelected(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::green));
}

} // namespace
