#include "tests/support/ScreenTest.h"

#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "tests/support/SessionBusTest.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

namespace testsupport {

namespace {

std::shared_ptr<QtAppearanceProvider> appearance;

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

} // namespace

void ScreenTest::SetUpTestSuite() {
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora-screen-test";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(application));
    QApplication::setStyle(QStringLiteral("Fusion"));
    appearance = QtAppearanceProvider::installForApplication();
}

void ScreenTest::SetUp() {
    setAppearance(AppPreferences::AppearanceOption::Light);
}

void ScreenTest::setAppearance(AppPreferences::AppearanceOption option) {
    AppPreferences().setAppearance(option);
    appearance->refresh();
}

std::filesystem::path ScreenTest::saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path dir(VELMORA_SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    const auto file = dir / (name + ".png");
    widget.grab().save(QString::fromStdString(file.string()));
    return file;
}

bool ScreenTest::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
    return processEventsUntil(condition, timeout);
}

void ScreenTest::processEventsFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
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
