#include "tests/support/ScreenTest.h"

#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "tests/support/SessionBusTest.h"

#include <QApplication>
#include <QPixmap>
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

} // namespace testsupport
