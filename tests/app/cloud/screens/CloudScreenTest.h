#pragma once

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/WebView.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/RecordingWorkspace.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/support/ScreenTest.h"

#include <QWidget>

#include <vector>

namespace cloudscreens {

// The screen test's application, appearance and screenshots, for a fixture of another kind.
struct Screens : testsupport::ScreenTest {
    using ScreenTest::expectShownAsPlainText;
    using ScreenTest::heldAnimation;
    using ScreenTest::hostileMarkup;
    using ScreenTest::keepEnglish;
    using ScreenTest::processEventsFor;
    using ScreenTest::saveScreenshot;
    using ScreenTest::SetUpTestSuite;
    using ScreenTest::startingAppearance;
    using ScreenTest::waitUntil;
};

// A web view that records what it was asked to do and lets the test click a link.
class FakeWebView final : public WebView {
public:
    using WebView::WebView;
    void reload() override { ++reloads; }
    QUrl url() const override { return loads.empty() ? QUrl() : loads.back(); }
    void click(const QUrl& link) { linkClicked(link); }

    std::vector<QUrl> loads;
    std::vector<QUrl> refused;
    int reloads = 0;

protected:
    void loadPage(const QUrl& url, std::chrono::milliseconds) override { loads.push_back(url); }
    void showRefusal(const QUrl& url, const QString&) override { refused.push_back(url); }
    void paintEvent(QPaintEvent*) override;
};

// A cloud test with screens: the application's own strings and images, the offscreen
// application in a chosen appearance, the cloud transformers, a recording workspace and alert
// presenter, and fake web views.
class CloudScreenTest : public cloudtest::CloudTest {
protected:
    static void SetUpTestSuite() { Screens::SetUpTestSuite(); }

    void SetUp() override;
    void TearDown() override;

    void setAppearance(AppPreferences::AppearanceOption option);
    // The screen at the main window's content size, shown, laid out and saved as a screenshot.
    void showAndSave(QWidget& screen, const std::string& name, QSize size = QSize(900, 570));

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<QtAppearanceProvider> appearance;
    std::vector<FakeWebView*> webViews;
};

} // namespace cloudscreens
