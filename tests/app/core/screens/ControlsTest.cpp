/*
 * Sends Qt events to the button and text field widgets and checks what they then show: icons by
 * cache key, colours from the palette or from pixels grabbed off the widget. Each test makes its
 * own widgets, and children belong to a local window that deletes them. Where focus or visibility
 * matters, the test waits for it, because the window system grants both some time after the call.
 * The last test builds five kinds of button in two appearances and compares each one's fill before
 * and after it is disabled.
 */
#include "app/core/screens/MoButton.h"
#include "app/core/screens/MoTextField.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/ThemeStyle.h"
#include "tests/support/ContrastCheck.h"
#include "tests/support/DrawnText.h"
#include "tests/support/ScreenTest.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using ControlsTest = testsupport::ScreenTest;

// Every call makes a new icon with a cache key of its own, even for the same colour. Expectations
// must therefore compare with the icon stored on the button, not with a second call of this.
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
    // sendEvent hands the event straight to the button, so where the real pointer is does not
    // matter.
    const QPointF inside(4, 4);
    QEnterEvent enter(inside, inside, inside);
    QApplication::sendEvent(&button, &enter); // from an interface file: no tracking yet
    // Assigning the two images puts no icon on the button by itself; even the normal one is absent
    // until hovering works.
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.hoverTrackingAreaCount(), 0);

    button.setHoverable(true);
    button.setHoverable(true); // one tracking area, not two
    EXPECT_EQ(button.hoverTrackingAreaCount(), 1);
    QApplication::sendEvent(&button, &enter);
    // A copied QIcon keeps the cache key of its source, so equal keys mean the same image without
    // comparing pixels.
    EXPECT_EQ(button.icon().cacheKey(), button.hoverImage.cacheKey());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.icon().cacheKey(), button.normalImage.cacheKey());

    button.setHoverable(false);
    EXPECT_EQ(button.hoverTrackingAreaCount(), 0);
    // The leave event above put the normal image back, so an enter that still had an effect would
    // show here as the hover image.
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), button.normalImage.cacheKey());
}

TEST_F(ControlsTest, MoButtonRevertsItsImageBeforeTheActionRuns) {
    MoButton button;
    button.normalImage = solid(Qt::white);
    button.hoverImage = solid(Qt::black);
    button.setHoverable(true);
    button.revertOnClick = true;
    // The hover image is put on by hand, as if the pointer were already over the button; no enter
    // event is sent before the click.
    button.setIcon(button.hoverImage);
    // Starts at 0, which is no real icon's key, so the test also fails if the click never runs the
    // action.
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
    // Read before any colour is set: the last check uses it to show that magenta was not the
    // default anyway.
    const QColor plain = button.palette().color(QPalette::ButtonText);
    button.setTitleColor(QColor(Qt::magenta));
    // A second title after the colour, because setting a title must not put the palette back.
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
    // Checked in the palette and not in the image: the text set next hides the placeholder.
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), QColor(Qt::red));
    field->setText(QStringLiteral("abc"));
    field->setCursorColor(QColor(0, 200, 0));
    window.resize(200, 40);
    window.show();
    field->setFocus();
    // A line edit draws its caret only while it has focus, so grabbing earlier would find no green
    // pixel.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const QImage image = field->grab().toImage();
    bool caretFound = false;
    // One pixel of exactly the caret's colour is enough, and both loops stop at it.
    for (int x = 0; x < image.width() && !caretFound; ++x)
        for (int y = 0; y < image.height() && !caretFound; ++y)
            caretFound = image.pixelColor(x, y) == QColor(0, 200, 0);
    EXPECT_TRUE(caretFound);
}

TEST_F(ControlsTest, TextFieldsKeepTheirTextClearOfTheFrame) {
    QWidget window;
    // A stock line edit stands beside the custom one, so the application's style is tested both
    // alone and under the field's own style.
    auto* plain = new QLineEdit(&window);
    auto* field = new MoTextField(&window);
    field->setCursorColor(QColor(Qt::blue)); // a style of its own over the application's
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(plain);
    layout->addWidget(field);
    window.resize(400, 40);
    window.show();
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{plain, field}) {
        // With an empty text the one run drawn is the placeholder; with "typed" it is the text,
        // which replaces the placeholder. Both must start clear of the frame.
        for (const QString& text : {QString(), QStringLiteral("typed")}) {
            edit->setPlaceholderText(QStringLiteral("Email or username"));
            edit->setText(text);
            const auto runs = testsupport::drawnText(*edit);
            ASSERT_EQ(runs.size(), 1u) << text.toStdString();
            EXPECT_GE(runs.front().box.left(), ThemeStyle::textFieldInset + 2)
                << runs.front().text.toStdString();
        }
    }
}

// A disabled button of each kind the screens use looks unlike the enabled one (another fill) and
// its title reads on its fill by 4.5:1, in both appearances.
TEST_F(ControlsTest, ADisabledButtonIsFilledUnlikeAnEnabledOneAndItsTitleReads) {
    // The maker receives the window because the button has to be its child, and the dialog kinds
    // also style that window.
    struct Kind {
        const char* name;
        std::function<QPushButton*(QWidget&)> make;
    };
    const auto filled = [](QWidget& parent, const QColor& fill) {
        auto* button = new MoButton(&parent);
        button->setCornerRadius(8);
        button->setFillColor(fill);
        return button;
    };
    // The style sheet goes on the window and reaches the button by inheritance, so the button
    // itself stays a stock one.
    const auto inDialogStyle = [](QWidget& parent, bool isDefault) {
        parent.setStyleSheet(ThemeColors::dialogButtonStyleSheet());
        auto* button = new QPushButton(&parent);
        button->setDefault(isDefault);
        return button;
    };
    // The fill colours are asked for inside the lambdas, so after setAppearance. Read while this
    // table is built, they would be the same for both appearances.
    const Kind kinds[] = {
        {"main action", [&](QWidget& p) { return filled(p, ThemeColors::primaryButtonFill()); }},
        {"secondary action",
         [&](QWidget& p) { return filled(p, ThemeColors::color(themeColorName::CardTint)); }},
        {"plain", [](QWidget& p) { return new QPushButton(&p); }},
        {"dialog", [&](QWidget& p) { return inDialogStyle(p, false); }},
        {"dialog's default", [&](QWidget& p) { return inDialogStyle(p, true); }},
    };
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) +
                         (appearance == AppPreferences::AppearanceOption::Dark ? " dark" : ""));
            // A new window for each kind, so no style sheet or disabled state carries over to the
            // next.
            QWidget window;
            window.setAutoFillBackground(true);
            QPushButton* button = kind.make(window);
            button->setText(QStringLiteral("Submit"));
            button->setGeometry(10, 10, 140, 34);
            window.resize(160, 54);
            window.show();
            ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
            // The fill: the colour most of the button's middle shows.
            const auto fill = [&] {
                // grab() paints the widget anew at each call, so the second call sees the disabled
                // look without the event loop running.
                const QImage image = button->grab().toImage();
                // Counts pixels by colour with the alpha forced to opaque, so that pixels
                // differing only in alpha count as one colour.
                std::map<QRgb, int> counts;
                // Leaves out 4 pixels at each edge, which keeps the frame and the rounded corners
                // from being counted. The title stays in, but covers fewer pixels than the fill.
                for (int y = 4; y < image.height() - 4; ++y)
                    for (int x = 4; x < image.width() - 4; ++x)
                        ++counts[image.pixel(x, y) | 0xff000000u];
                return std::ranges::max_element(counts, {}, [](const auto& c) { return c.second; })
                    ->first;
            };
            const QRgb enabled = fill();
            button->setEnabled(false);
            const QRgb disabled = fill();
            // Two equal colours have a ratio of 1, so this asks for a small but real step in
            // lightness.
            EXPECT_GE(ThemeColors::contrastRatio(QColor(enabled), QColor(disabled)), 1.05)
                << QColor(enabled).name().toStdString() << " and "
                << QColor(disabled).name().toStdString();
            // Gathers all problems into one text, so a failure prints every one. The button is
            // still disabled here, so it is the disabled title that is measured.
            std::string faint;
            for (const auto& problem :
                 testsupport::contrastProblems(window, window.grab().toImage()))
                faint += problem + "\n";
            EXPECT_EQ(faint, "");
        }
    }
}

} // namespace
