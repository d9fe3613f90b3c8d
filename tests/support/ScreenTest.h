#pragma once

#include "app/core/AppPreferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractAnimation;
class QImage;
class QObject;
class QScrollBar;
class QWidget;

namespace testsupport {

// Base of screen tests: the process's QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), in the application's style (ThemeStyle) and theme palette,
// with the program's plain-text default for labels (PlainText::installDefault), the appearance
// provider installed and the starting appearance chosen before each test.
class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // Chooses an appearance as the settings screen does, and applies it.
    static void setAppearance(AppPreferences::AppearanceOption option);
    // The appearance each test starts in: light, or the dark of a dark layout variant.
    static AppPreferences::AppearanceOption startingAppearance();

    // Saves an image of the widget as build/screenshots/<name>.png and answers the file; the
    // image is kept for review. The widget's layout is checked too (overlapping siblings, text
    // drawn over other text, texts that do not fit, a window too large for a small screen, text,
    // images or check box and radio indicators too faint against their background; in a German
    // or French layout variant also English left in it): a problem fails the test.
    static std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name);
    // The same for a frame part-way through an animation, whose colours are between their ends:
    // no contrast is judged.
    static std::filesystem::path saveAnimationFrame(QWidget& widget, const std::string& name);
    // The same for a window as the program shows it: at any scale it must fit the screen's
    // available area (VELMORA_LAYOUT_SCREEN, "1280x720", sets the screen's size; 1366 by 768
    // otherwise).
    static std::filesystem::path saveWindowScreenshot(QWidget& window, const std::string& name);
    // Expects `bar` hidden: the test's word that its screen (`screen`, as its screenshot is
    // named) needs no scroll bar there. A scroll bar that shows fails the test, and in a layout
    // variant, whose run does not count the test's own expectations, is a problem of the variant,
    // so that each language, appearance and scale judges it. A scroll bar a test expects (a
    // window too small for its page) is simply not passed here.
    static void expectNoScrollBar(const QScrollBar& bar, const std::string& screen);
    // Expects `widget` to draw `text` whole, not cut short with "…": for a title a widget paints
    // itself, which the layout check cannot judge as it judges a label. Text drawn cut (or not at
    // all) fails the test, and in a layout variant is a problem of the variant, as above.
    static void expectDrawnWhole(const QWidget& widget, const QString& text,
                                 const std::string& screen);
    // English the test's screens may show in German or French: product names, texts fixed as
    // English, text from the service (sample names, messages). Added to until the test ends.
    static void keepEnglish(const QStringList& texts);

    // Processes events until `condition` holds or `timeout` passes; answers the condition.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Processes events for `duration`.
    static void processEventsFor(std::chrono::milliseconds duration);
    // Processes events until no animation that `owner` or one of its descendants holds is running
    // (endless ones aside; Lottie drawings included) or `timeout` passes; answers whether they all
    // ended. A slow machine may take longer than an animation's duration to play it.
    static bool waitForAnimations(const QObject& owner,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The running animation that `owner` or one of its descendants holds (the outermost one of
    // a group; the one with that object name when a name is given), paused so that only the
    // test moves it on: setCurrentTime() samples it anywhere in its run, and at its end finishes
    // it. Fails the test and answers nothing when there is none.
    static QAbstractAnimation* heldAnimation(const QObject& owner, const QString& name = {});

    // Whether `widget` draws `text` (one run of its drawn text) with a line under it: a row in the
    // lower half of the run's box drawn nearly all the way across, in a colour that stands out
    // from the widget's background. A link in running text is known by it, not by its colour alone.
    static bool drawnUnderlined(QWidget& widget, const QString& text);
    // The image's pixels that are not fully transparent: whether anything was drawn.
    static int drawnPixels(const QImage& image);

    // What Qt's own tooltip label shows for the pointer resting at `at` in `widget` (a help
    // event through the widget, as Qt sends one): the text the label draws, the label's text
    // format and its place on the screen. Nothing drawn when no tooltip shows. A tooltip must
    // start within the horizontal span of `over` (the row or label it names, in `widget`'s
    // coordinates; the whole widget when empty): a layout problem otherwise, so that the layout
    // variants (scale 2) judge it too.
    struct ShownToolTip {
        QString drawn;
        Qt::TextFormat format = Qt::PlainText;
        QRect geometry;
        QPixmap image; // the tooltip as Qt drew it
    };
    static ShownToolTip toolTipAt(QWidget& widget, QPoint at, QRect over = {});
    // The window with the tooltip drawn where Qt showed it (screen coordinates).
    static std::filesystem::path saveToolTipScreenshot(QWidget& window, const ShownToolTip& tip,
                                                       const std::string& name);

    // Markup as a hostile server would send it in a text: an image of a local file (a real one,
    // 300 pixels high), emphasis, a link and an entity.
    static QString hostileMarkup();
    // Expects `screen` to show `text` literally in at least one label: every label holding it
    // is Qt::PlainText and no taller than a few lines, and no label reads it as markup.
    static void expectShownAsPlainText(QWidget& screen, const QString& text);

private:
    // The screenshot's file, in the layout variant's folder when one runs.
    static std::filesystem::path screenshotFile(const std::string& name);
    static std::filesystem::path saveChecked(QWidget& widget, const std::string& name,
                                             bool judgeContrast);
};

} // namespace testsupport
