/*
 * Checks the small shared controls one at a time: the tab button's badge and colours, the image
 * button's hover and click behaviour, and the text field's colours. Each test builds its control
 * on the stack, sets its properties, and reads back geometry, palette, icon or pixels. Hover is
 * simulated by sending enter and leave events straight to the button, so no real pointer is
 * needed, while the caret test needs a shown window with focus because it inspects what is
 * painted.
 */
#include "app/core/Localization.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/MoTextField.h"
#include "app/ui/main/screens/TabButton.h"
#include "tests/support/ScreenTest.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace {

using ControlsTest = testsupport::ScreenTest;

TEST_F(ControlsTest, TabButtonBadgeFollowsTheCount) {
    TabButton button;
    button.setText(QString::fromStdString(Localization::localizedString("main.tab.notifications")));
    button.resize(180, 40);
    button.show();
    struct Row {
        int count;
        const char* shown; // nullptr: no badge
    };
    // The rows run on one button, so their order matters: the badge must go after 150 and come
    // back as a circle for 4, keeping nothing of the wider one. A negative count is stored as
    // given but shows no badge.
    const Row rows[] = {{0, nullptr}, {1, "1"}, {150, "150"},
                        {0, nullptr}, {4, "4"}, {-3, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        button.setCount(row.count);
        EXPECT_EQ(button.count(), row.count);
        if (!row.shown) {
            EXPECT_EQ(button.badgeBox(), nullptr);
            // Searching the children as well shows that the badge is gone from the button, not
            // just hidden or forgotten by its accessor.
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
        // QRect::right() is left + width - 1, hence the + 1. With the button 180 wide the edge
        // falls at 170, so a badge 22 wide starts at 148.
        EXPECT_EQ(badge.right() + 1, button.width() - 10); // trailing edge 10 inside
        // Both centres round the same way: a button 40 high has its centre at 19, and a badge 22
        // high must then start at 9, as (9 + 30) / 2 is 19 in whole numbers.
        EXPECT_EQ(badge.center().y(), QRect(QPoint(), button.size()).center().y());
    }
    button.setCount(150);
    saveScreenshot(button, "tab-button-badge");
}

TEST_F(ControlsTest, TabButtonColoursTakeEffectAtTheNextSelection) {
    TabButton button;
    button.selectedTitleColor = Qt::red;
    button.titleColor = Qt::blue;
    button.setSelected(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(button.font().weight(), QFont::Medium);
    // The button is already selected here, so its palette keeps red until it is deselected and
    // selected again.
    button.selectedTitleColor = Qt::green; // stored only
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    button.setSelected(false);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::blue));
    button.setSelected(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::green));
}

// Each call makes a new icon with its own cache key, and copies share that key. The tests compare
// keys to tell which image a button shows, without looking at pixels.
QIcon solid(QColor color) {
    QPixmap pixmap(8, 8);
    pixmap.fill(color);
    return QIcon(pixmap);
}

TEST_F(ControlsTest, MoButtonHoversOnlyOnceTrackingIsInstalled) {
    MoButton button;
    button.normalImage = solid(Qt::white);
    button.hoverImage = solid(Qt::black);
    button.show();
    const QPointF inside(4, 4);
    QEnterEvent enter(inside, inside, inside);
    QApplication::sendEvent(&button, &enter); // from an interface file: no tracking yet
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.hoverTrackingAreaCount(), 0);

    button.setHoverable(true);
    button.setHoverable(true); // one tracking area, not two
    EXPECT_EQ(button.hoverTrackingAreaCount(), 1);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), button.hoverImage.cacheKey());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.icon().cacheKey(), button.normalImage.cacheKey());

    button.setHoverable(false);
    EXPECT_EQ(button.hoverTrackingAreaCount(), 0);
    // With tracking off again, an enter event must leave the normal image in place.
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), button.normalImage.cacheKey());
}

TEST_F(ControlsTest, MoButtonRevertsItsImageBeforeTheActionRuns) {
    MoButton button;
    button.normalImage = solid(Qt::white);
    button.hoverImage = solid(Qt::black);
    button.setHoverable(true);
    button.revertOnClick = true;
    // Puts the button in its hovered look by hand, so there is something to revert when the click
    // comes.
    button.setIcon(button.hoverImage);
    // Zero is the key of a null icon, so a click that never reaches the handler fails the
    // comparison too.
    qint64 iconDuringAction = 0;
    QObject::connect(&button, &QPushButton::clicked,
                     [&] { iconDuringAction = button.icon().cacheKey(); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(iconDuringAction, button.normalImage.cacheKey());
}

TEST_F(ControlsTest, MoButtonTitleKeepsItsColour) {
    MoButton button;
    button.setTitle(QStringLiteral("Plain"));
    // Taken before any colour is set, to prove below that magenta is not simply the default.
    const QColor plain = button.palette().color(QPalette::ButtonText);
    button.setTitleColor(QColor(Qt::magenta));
    button.setTitle(QStringLiteral("Coloured"));
    EXPECT_EQ(button.text(), QStringLiteral("Coloured"));
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::magenta));
    EXPECT_NE(plain, QColor(Qt::magenta));
}

TEST_F(ControlsTest, TextFieldDrawsItsCaretAndPlaceholderInItsColours) {
    QWidget window;
    auto* field = new MoTextField(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(field);
    field->setPlaceholderText(QStringLiteral("Search"));
    field->setPlaceholderTextColor(QColor(Qt::red));
    // Read from the palette, not from pixels: the text set next takes the placeholder's place in
    // the drawing.
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), QColor(Qt::red));
    field->setText(QStringLiteral("abc"));
    field->setCursorColor(QColor(0, 200, 0));
    window.resize(200, 40);
    window.show();
    field->setFocus();
    // A line edit draws its caret only while it has focus, so grabbing the image earlier could
    // miss it.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const QImage image = field->grab().toImage();
    bool caretFound = false;
    // One pixel of exactly the caret's colour is enough, and the scan stops there; no other colour
    // set in this test matches it.
    for (int x = 0; x < image.width() && !caretFound; ++x)
        for (int y = 0; y < image.height() && !caretFound; ++y)
            caretFound = image.pixelColor(x, y) == QColor(0, 200, 0);
    EXPECT_TRUE(caretFound);
}

} // namespace
