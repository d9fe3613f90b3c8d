/*
 * Joins the cloud fixture to real widgets. SetUp first brings up the cloud base, then swaps the
 * process-wide hooks for recorders, so a screen's alerts, opened links and web pages end up in
 * members the test can read. TearDown clears those hooks before the base goes.
 */
#include "tests/app/cloud/screens/CloudScreenTest.h"

#include <QPainter>

namespace cloudscreens {

void FakeWebView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf3, 0xf5, 0xf8));
    painter.setPen(QColor(0x5f, 0x6b, 0x76));
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Web page: ") + url().toString());
}

void CloudScreenTest::SetUp() {
    CloudTest::SetUp();
    auto values = networkInfo();
    values["Product Web Host"] = std::string("www.velmora.com");
    useBundle(values, {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources"});
    appearance = QtAppearanceProvider::installForApplication();
    setAppearance(Screens::startingAppearance());
    CloudValueTransformers::registerAll(ValueTransformerRegistry::shared());
    Workspace::install(workspace);
    presenter = RecordingAlertPresenter::installForTesting();
    WebView::setFactory([this](QWidget* parent) {
        auto* view = new FakeWebView(parent);
        webViews.push_back(view);
        // A screen may delete its view before the test ends; dropping it here keeps dangling
        // pointers out of webViews.
        QObject::connect(view, &QObject::destroyed, [this, view] { std::erase(webViews, view); });
        return view;
    });
}

void CloudScreenTest::TearDown() {
    // The factory captures this fixture, so it must not outlive it.
    WebView::setFactory({});
    Workspace::install(nullptr);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
    CloudTest::TearDown();
}

void CloudScreenTest::setAppearance(AppPreferences::AppearanceOption option) {
    AppPreferences().setAppearance(option);
    appearance->refresh();
}

void CloudScreenTest::showAndSave(QWidget& screen, const std::string& name, QSize size) {
    screen.resize(size);
    screen.show();
    // Gives layout and painting a moment before the picture is taken.
    Screens::processEventsFor(std::chrono::milliseconds(50));
    Screens::saveScreenshot(screen, name);
}

} // namespace cloudscreens
