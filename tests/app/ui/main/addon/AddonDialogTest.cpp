#include "app/core/Localization.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/screens/AddonDialog.h"
#include "devservice/DevService.h"
#include "platform/bundle/Bundle.h"
#include "tests/support/SanitizerTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A private X display for the web engine, made before the application and ended after it.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Xvfb picks a free display itself and tells its number, so parallel tests never share
        // (or end) one another's display.
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        QByteArray number;
        if (process->waitForStarted(3000))
            for (int i = 0; i < 100 && !number.contains('\n'); ++i)
                if (process->waitForReadyRead(100))
                    number += process->readAllStandardOutput();
        if (!number.trimmed().isEmpty()) {
            qputenv("DISPLAY", QByteArray(":") + number.trimmed());
            xvfb_ = std::move(process);
        }
        ASSERT_TRUE(xvfb_) << "no Xvfb display could be started";
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        // Drawn in software, so no GL driver is loaded (the engine's GPU is off already): Mesa's
        // driver, unloaded before the process ends, leaves allocations no leak check can trace.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        qputenv("QT_QUICK_BACKEND", "software");
        static int argc = 1;
        static char name[] = "velmora-addon-dialog-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        sheets_ = QtSheetHost::installForApplication();
    }
    void TearDown() override {
        SheetHost::install(nullptr);
        sheets_.reset();
        application_.reset();
        if (xvfb_) {
            xvfb_->terminate();
            xvfb_->waitForFinished(3000);
        }
    }

private:
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QApplication> application_;
    std::shared_ptr<QtSheetHost> sheets_;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

bool waitUntil(
    const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = testsupport::scaledForSanitizer(std::chrono::seconds(30))) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeout.count())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

class AddonDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The web pages on the service, as VELMORA_SERVICE_URL puts them.
        auto info = platform::Bundle::builtInfoDictionary();
        info["Product Web URL"] = service.baseUrl();
        platform::Bundle::setMainForTesting(
            std::make_shared<platform::Bundle>(info, std::vector<std::filesystem::path>{}));
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        QtSheetHost::shared()->addWindow(window.get());
        window->show();
    }

    // Opens the dialog as the detail panel does and answers the sheet's result.
    AddonDialog* open(const std::string& path, int* result) {
        auto* dialog =
            new AddonDialog(QUrl(QString::fromStdString(service.url(path))), window.get());
        QObject::connect(dialog, &QDialog::finished, [result](int code) { *result = code; });
        QtSheetHost::shared()->attachSheet(window.get(), dialog, SheetHost::SheetKind::Window);
        dialog->open();
        return dialog;
    }

    void TearDown() override { platform::Bundle::setMainForTesting(nullptr); }

    devservice::DevService service;
    std::unique_ptr<QWidget> window;
};

TEST_F(AddonDialogTest, TheLoopbackPageLoadsAndGetAnswers1) {
    int result = 0;
    auto* dialog = open("/applinks/addon-details?addon=dedicated-ip", &result);
    EXPECT_TRUE(dialog->loading.get());
    ASSERT_TRUE(waitUntil([&] { return !dialog->loading.get(); }));
    // The engine comes from its plugin, as in the program: this test does not link it.
    ASSERT_NE(dialog->webview(), nullptr);
    EXPECT_EQ(dialog->webview()->property("title").toString(), QStringLiteral("dedicated-ip"));
    // Its window has a title; Get is the default button, drawn as such.
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              Localization::localizedString("addon.dialog.title"));
    auto* get = dialog->findChild<QPushButton*>(QStringLiteral("getButton"));
    EXPECT_TRUE(get->isDefault());
    EXPECT_TRUE(dialog->styleSheet().contains(QLatin1String(":default")));
    get->click();
    EXPECT_EQ(result, AddonDialog::getResponse);
    EXPECT_EQ(QtSheetHost::shared()->sheet(QtSheetHost::idOf(window.get())), nullptr);
}

TEST_F(AddonDialogTest, CancelAnswersMinus1001AndAPageThatNeverLoadsKeepsLoading) {
    int result = 0;
    auto* dialog = open("/applinks/addon-details?addon=port-forwarding", &result);
    // A page that never answers never finishes.
    service.setFault("GET", "/applinks/addon-details", {.stallAfterBytes = 0});
    auto* stalled = new AddonDialog(
        QUrl(QString::fromStdString(service.url("/applinks/addon-details?addon=x"))), nullptr);
    waitUntil([&] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_TRUE(stalled->loading.get());
    delete stalled;
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(result, AddonDialog::cancelResponse);

    // A dialog that is not the window's attached sheet ends nothing.
    int other = 0;
    auto* detached = new AddonDialog(
        QUrl(QString::fromStdString(service.url("/applinks/addon-details"))), window.get());
    QObject::connect(detached, &QDialog::finished, [&other](int code) { other = code; });
    detached->getClicked();
    EXPECT_EQ(other, 0);
    delete detached;
}

TEST_F(AddonDialogTest, AnAddressOffTheProductsSiteIsNotLoaded) {
    for (const QString& address :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("https://addons.example.org/x"),
          QStringLiteral("http://127.0.0.1:9/applinks/addon-details")}) {
        AddonDialog dialog(QUrl(address), window.get());
        waitUntil([&] { return false; }, std::chrono::milliseconds(300));
        EXPECT_FALSE(dialog.loading.get()) << address.toStdString();
        EXPECT_EQ(dialog.webview(), nullptr) << "no page is made for " << address.toStdString();
    }
    EXPECT_TRUE(service.requests("GET", "/applinks/addon-details").empty());
}

// The add-on page may not take the sheet to another host by a redirect (or a link, a refresh, a
// form post, a frame): that page is never requested, and the plain-text note takes its place.
TEST_F(AddonDialogTest, APageThatGoesToAnotherHostIsReplacedByTheNote) {
    const std::string foreign =
        "http://localhost:" + std::to_string(service.port()) + "/foreign/addon";
    service.addRoute(
        {.method = "GET", .path = "/applinks/addon-moved", .handler = [&](const auto&) {
             return devservice::Response{302, "text/html", {{"Location", foreign}}, ""};
         }});
    service.addRoute({.method = "GET", .path = "/foreign/addon", .body = "FOREIGN"});
    int result = 0;
    auto* dialog = open("/applinks/addon-moved", &result);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusedPageLabel"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->text().contains(QStringLiteral("localhost"))) << note->text().toStdString();
    EXPECT_FALSE(dialog->webview()->isVisible());
    EXPECT_FALSE(dialog->loading.get());
    EXPECT_TRUE(service.requests("GET", "/foreign/addon").empty());
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(result, AddonDialog::cancelResponse);
}

// A frame of another host in the add-on page stays empty, never requested; the page stays.
TEST_F(AddonDialogTest, AFrameOfAnotherHostStaysEmptyAndThePageStays) {
    const std::string foreign =
        "http://localhost:" + std::to_string(service.port()) + "/foreign/frame";
    service.addRoute(
        {.method = "GET",
         .path = "/applinks/addon-framed",
         .body = "<html><body><p>ADDON</p><iframe src=\"" + foreign + "\"></iframe></body></html>",
         .contentType = "text/html"});
    service.addRoute({.method = "GET", .path = "/foreign/frame", .body = "FOREIGN"});
    int result = 0;
    auto* dialog = open("/applinks/addon-framed", &result);
    ASSERT_TRUE(waitUntil([&] { return !dialog->loading.get(); }));
    waitUntil([&] { return false; }, std::chrono::milliseconds(500));
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusedPageLabel"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(dialog->webview()->isVisible());
    EXPECT_TRUE(service.requests("GET", "/foreign/frame").empty());
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(result, AddonDialog::cancelResponse);
}

} // namespace
