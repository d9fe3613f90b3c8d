#include "tests/support/ScreenTest.h"

#include "app/core/Localization.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/ThemeStyle.h"
#include "app/ui/main/screens/LottieView.h"
#include "tests/support/ContrastCheck.h"
#include "tests/support/DrawnText.h"
#include "tests/support/EnglishLeftovers.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/WidgetNames.h"

#include "tests/support/TestEnvironment.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QWidget>

#include <fstream>
#include <map>

#include <unistd.h>

namespace testsupport {

namespace {

std::shared_ptr<QtAppearanceProvider> appearance;

// The English the running test said its screens may keep (fixtures that only borrow the screen
// helpers do not run ScreenTest::SetUp, so the list goes with the test's name).
QStringList& keptEnglish() {
    static std::string test;
    static QStringList kept;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string current =
        info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    if (current != test) {
        test = current;
        kept.clear();
    }
    return kept;
}

// Ends the application when the tests are done, before the process's static objects go (Qt's
// input devices must not outlive it).
class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(QApplication* application) : application_(application) {}
    void TearDown() override {
        AppearanceProvider::install(nullptr);
        appearance.reset();
        delete application_;
    }

private:
    QApplication* application_;
};

// A layout variant's run ("de-dark-2x"): its language and scale come from the environment
// (LANGUAGE, QT_SCALE_FACTOR), its appearance from the name. The run's problems go to the report
// file instead of failing the test, since the tests' own expectations hold in English only.
QString layoutVariant() {
    return qEnvironmentVariable("VELMORA_LAYOUT_VARIANT");
}

// English a German or French screen of a layout variant shows although the test did not say it
// may. The language is the one the texts are shown in when the screenshot is taken (a test may
// show a screen in another language than its variant's on purpose).
std::vector<std::string> englishProblems(const QWidget& widget) {
    if (layoutVariant().isEmpty())
        return {};
    const QString language = QString::fromStdString(Localization::shownLanguage());
    if (language != QLatin1String("de") && language != QLatin1String("fr"))
        return {};
    static std::map<QString, EnglishLeftovers> finders;
    auto finder = finders.find(language);
    if (finder == finders.end())
        finder = finders.emplace(language, EnglishLeftovers(language)).first;
    return finder->second.problems(widget, keptEnglish());
}

bool scaledRun() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") &&
           qEnvironmentVariable("QT_SCALE_FACTOR") != QLatin1String("1");
}

// The screen of a layout run: VELMORA_LAYOUT_SCREEN ("1280x720"), else a small laptop's.
QSize layoutScreenSize() {
    const QStringList size = qEnvironmentVariable("VELMORA_LAYOUT_SCREEN").split(QLatin1Char('x'));
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        return {size[0].toInt(), size[1].toInt()};
    return smallScreenSize;
}

// The problems of a screen, failures of the test; in a layout variant, lines of its report (with
// a line saying that the screenshot was checked, unless they come from no screenshot's check).
void reportLayout(const std::string& screenshot, const std::vector<std::string>& problems,
                  bool screenshotChecked = true) {
    const QByteArray report = qgetenv("VELMORA_LAYOUT_REPORT");
    if (report.isEmpty()) {
        for (const auto& problem : problems)
            ADD_FAILURE() << "layout of " << screenshot << ": " << problem;
        return;
    }
    std::ofstream out(report.toStdString(), std::ios::app);
    if (screenshotChecked)
        out << "checked " << screenshot << "\n";
    for (const auto& problem : problems)
        out << screenshot << ": " << problem << "\n";
}

} // namespace

void ScreenTest::SetUpTestSuite() {
    if (QApplication::instance())
        return;
    std::filesystem::path config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A small laptop's screen (the offscreen platform's own is 800 by 600).
        config = std::filesystem::temp_directory_path() /
                 ("velmora-offscreen-" + std::to_string(::getpid()) + ".json");
        const QSize screen = layoutScreenSize();
        std::ofstream(config) << R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": )"
                              << screen.width() << R"(, "height": )" << screen.height()
                              << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray(config.c_str()));
    }
    static int argc = 1;
    static char name[] = "velmora-screen-test";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    if (!config.empty()) {
        std::filesystem::remove(config);         // read by now
        qputenv("QT_QPA_PLATFORM", "offscreen"); // for programs the tests start
    }
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(application));
    // As the program starts: every label plain text unless it asks for rich text, Qt's own too.
    PlainText::installDefault(*application);
    QApplication::setStyle(new ThemeStyle);
    appearance = QtAppearanceProvider::installForApplication();
}

void ScreenTest::SetUp() {
    // A test before this one in the program may have installed a provider of its own.
    AppearanceProvider::install(appearance);
    setAppearance(startingAppearance());
}

void ScreenTest::keepEnglish(const QStringList& texts) {
    keptEnglish() += texts;
}

AppPreferences::AppearanceOption ScreenTest::startingAppearance() {
    return layoutVariant().contains(QLatin1String("dark"))
               ? AppPreferences::AppearanceOption::Dark
               : AppPreferences::AppearanceOption::Light;
}

void ScreenTest::setAppearance(AppPreferences::AppearanceOption option) {
    AppPreferences().setAppearance(option);
    appearance->refresh();
}

std::filesystem::path ScreenTest::saveScreenshot(QWidget& widget, const std::string& name) {
    return saveChecked(widget, name, true);
}

std::filesystem::path ScreenTest::saveAnimationFrame(QWidget& widget, const std::string& name) {
    return saveChecked(widget, name, false);
}

std::filesystem::path ScreenTest::screenshotFile(const std::string& name) {
    std::filesystem::path dir(VELMORA_SCREENSHOT_DIR);
    if (!layoutVariant().isEmpty())
        dir = dir / "layout" / layoutVariant().toStdString();
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
}

std::filesystem::path ScreenTest::saveChecked(QWidget& widget, const std::string& name,
                                              bool judgeContrast) {
    const auto file = screenshotFile(name);
    const QPixmap image = widget.grab();
    image.save(QString::fromStdString(file.string()));
    auto problems = layoutProblems(widget, scaledRun() ? QSize() : smallScreenSize);
    if (judgeContrast) {
        const auto faint = contrastProblems(widget, image.toImage());
        problems.insert(problems.end(), faint.begin(), faint.end());
    }
    const auto english = englishProblems(widget);
    problems.insert(problems.end(), english.begin(), english.end());
    reportLayout(name, problems);
    return file;
}

std::filesystem::path ScreenTest::saveWindowScreenshot(QWidget& window, const std::string& name) {
    const auto file = saveScreenshot(window, name);
    // At scale 2 a screen test's widgets may be larger than the screen; a window may not.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); scaledRun() && screen) {
        std::vector<std::string> problems;
        for (const auto& problem : layoutProblems(window, screen->availableGeometry().size()))
            if (problem.rfind("window larger", 0) == 0)
                problems.push_back(problem);
        reportLayout(name, problems);
    }
    return file;
}

void ScreenTest::expectNoScrollBar(const QScrollBar& bar, const std::string& screen) {
    if (!bar.isVisible())
        return;
    const QWidget* area = bar.parentWidget();
    while (area && !qobject_cast<const QAbstractScrollArea*>(area))
        area = area->parentWidget();
    reportLayout(screen,
                 {std::string(bar.orientation() == Qt::Vertical ? "vertical" : "horizontal") +
                  " scroll bar in " + widgetName(area ? *area : bar) + ", scrolling by " +
                  std::to_string(bar.maximum()) + ", where the test expects none"},
                 false);
}

void ScreenTest::expectDrawnWhole(const QWidget& widget, const QString& text,
                                  const std::string& screen) {
    QStringList drawn;
    for (const DrawnText& run : drawnText(widget)) {
        if (run.text == text && widget.rect().contains(run.box))
            return;
        drawn << run.text;
    }
    reportLayout(screen,
                 {widgetName(widget) + " draws \"" +
                  drawn.join(QStringLiteral("\", \"")).toStdString() +
                  "\" where its whole text \"" + text.toStdString() + "\" belongs"},
                 false);
}

bool ScreenTest::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
    return processEventsUntil(condition, timeout);
}

void ScreenTest::processEventsFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

bool ScreenTest::waitForAnimations(const QObject& owner, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            for (const auto* animation : owner.findChildren<QAbstractAnimation*>())
                if (animation->state() == QAbstractAnimation::Running &&
                    animation->loopCount() != -1)
                    return false;
            // The circle's and the waves' drawings play on a timer of their own.
            for (const auto* drawing : owner.findChildren<LottieView*>())
                if (drawing->isPlaying() && !drawing->loops())
                    return false;
            return true;
        },
        timeout);
}

QAbstractAnimation* ScreenTest::heldAnimation(const QObject& owner, const QString& name) {
    for (auto* animation : owner.findChildren<QAbstractAnimation*>()) {
        if (animation->group() || animation->state() != QAbstractAnimation::Running ||
            (!name.isEmpty() && animation->objectName() != name))
            continue;
        animation->pause();
        return animation;
    }
    ADD_FAILURE() << "no running animation " << name.toStdString();
    return nullptr;
}

bool ScreenTest::drawnUnderlined(QWidget& widget, const QString& text) {
    const QImage image = widget.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    for (const DrawnText& run : drawnText(widget)) {
        if (run.text.trimmed() != text.trimmed())
            continue;
        const QRect box = QRectF(QPointF(run.box.topLeft()) * scale, QSizeF(run.box.size()) * scale)
                              .toAlignedRect() &
                          image.rect();
        const QColor background = image.pixelColor(0, 0);
        for (int y = box.center().y(); y <= box.bottom(); ++y) {
            int drawn = 0;
            for (int x = box.left(); x <= box.right(); ++x)
                drawn += ThemeColors::contrastRatio(image.pixelColor(x, y), background) >= 1.5;
            if (drawn >= box.width() * 9 / 10)
                return true;
        }
    }
    return false;
}

int ScreenTest::drawnPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

namespace {

// Takes a shown tooltip away at once (QToolTip::hideText lets it linger a moment).
void hideToolTipNow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("qtooltip_label"))
            window->hide();
}

} // namespace

ScreenTest::ShownToolTip ScreenTest::toolTipAt(QWidget& widget, QPoint at, QRect over) {
    hideToolTipNow();
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &help);
    ShownToolTip shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(window);
        if (!label || label->objectName() != QLatin1String("qtooltip_label") || !label->isVisible())
            continue;
        // A tooltip that wraps draws a run a line, without the space it wrapped at (if any):
        // that space is taken from the label's text where the runs follow it.
        const QString source = label->text();
        for (const DrawnText& run : drawnText(*label)) {
            const qsizetype at = shown.drawn.size();
            if (at < source.size() && source[at].isSpace() && source.mid(0, at) == shown.drawn &&
                source.mid(at + 1).startsWith(run.text))
                shown.drawn += source[at];
            shown.drawn += run.text;
        }
        shown.format = label->textFormat();
        shown.geometry = label->geometry();
        shown.image = label->grab();
    }
    hideToolTipNow();
    if (shown.drawn.isEmpty())
        return shown;
    if (over.isEmpty())
        over = widget.rect();
    const int left = widget.mapToGlobal(over.topLeft()).x();
    const int right = left + over.width() - 1;
    if (shown.geometry.left() < left || shown.geometry.left() > right)
        reportLayout("tooltip of " + widgetName(widget),
                     {"tooltip \"" + shown.drawn.left(40).toStdString() + "\" starts at x " +
                      std::to_string(shown.geometry.left()) + ", outside its place, x " +
                      std::to_string(left) + " to " + std::to_string(right)});
    return shown;
}

std::filesystem::path ScreenTest::saveToolTipScreenshot(QWidget& window, const ShownToolTip& tip,
                                                        const std::string& name) {
    QPixmap image = window.grab();
    {
        QPainter painter(&image);
        painter.drawPixmap(tip.geometry.topLeft() - window.mapToGlobal(QPoint(0, 0)), tip.image);
    }
    const auto file = screenshotFile(name);
    image.save(QString::fromStdString(file.string()));
    return file;
}

QString ScreenTest::hostileMarkup() {
    const auto image = testHome() / "hostile.png";
    if (!std::filesystem::exists(image)) {
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString(image.string()));
    }
    return QStringLiteral("<img src=\"file://%1\"><b>Bold</b> <a href=\"https://evil.example/\">"
                          "link</a> &amp;")
        .arg(QString::fromStdString(image.string()));
}

void ScreenTest::expectShownAsPlainText(QWidget& screen, const QString& text) {
    int shown = 0;
    for (auto* label : screen.findChildren<QLabel*>()) {
        const bool readsMarkup =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (label->text().contains(text)) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            EXPECT_LT(label->sizeHint().height(), 150) << label->objectName().toStdString();
        } else if (readsMarkup) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("<img")))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    EXPECT_GE(shown, 1) << "not shown: " << text.toStdString();
}

} // namespace testsupport
