#pragma once

#include "app/connection/CollaboratorFactories.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/RecordingWorkspace.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/support/ScreenTest.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>

namespace accountscreens {

// The screen-test helpers, reachable from a fixture that is an account test.
struct Screens : testsupport::ScreenTest {
    using ScreenTest::drawnUnderlined;
    using ScreenTest::expectNoScrollBar;
    using ScreenTest::expectShownAsPlainText;
    using ScreenTest::hostileMarkup;
    using ScreenTest::keepEnglish;
    using ScreenTest::processEventsFor;
    using ScreenTest::saveScreenshot;
    using ScreenTest::saveToolTipScreenshot;
    using ScreenTest::saveWindowScreenshot;
    using ScreenTest::SetUpTestSuite;
    using ScreenTest::startingAppearance;
    using ScreenTest::toolTipAt;
};

// Account screens against devservice's account server: the application's real resources
// (strings, theme, images), alerts recorded, pages recorded, the VPN facade a recorder.
class AccountScreenTest : public accounttest::AccountTest {
protected:
    static void SetUpTestSuite() { Screens::SetUpTestSuite(); }

    void SetUp() override {
        AccountTest::SetUp();
        auto values = networkInfo();
        values["Product Web Host"] = std::string("www.velmora.test");
        useBundle(values,
                  {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources", resources.path()});
        appearance = QtAppearanceProvider::installForApplication();
        setAppearance(Screens::startingAppearance());
        presenter = RecordingAlertPresenter::installForTesting();
        Workspace::install(workspace);
        auto collaborators = SharedCollaborators::current();
        collaborators.facade = [this] { return std::static_pointer_cast<ZephControl>(zeph); };
        collaborators.countryLookup = [] { return std::shared_ptr<CountryLookup>(); };
        collaborators.accountServer = networking;
        SharedCollaborators::install(collaborators);
    }
    void TearDown() override {
        // The application's palette as the next test of the program expects it.
        setAppearance(Screens::startingAppearance());
        SharedCollaborators::install(std::nullopt);
        Workspace::install(nullptr);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        executor->runUntilIdle();
        AccountTest::TearDown();
    }

    // Signed in as devservice's demo VPN account (its login's uuid).
    static void signInDemoAccount() {
        User user;
        user.setVpnUsername("velmora-demo");
        user.setUuid("0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
        user.setLoggedIn(true);
    }

    void setAppearance(AppPreferences::AppearanceOption option) {
        AppPreferences().setAppearance(option);
        appearance->refresh();
        QApplication::processEvents();
    }

    // Runs the main queue and Qt's events until `done` holds (20 s at most).
    bool pump(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            executor->runUntilIdle();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done())
                return true;
        }
        return false;
    }
    void settle() {
        pump([] { return false; }, std::chrono::milliseconds(100));
    }

    // The visible top-level widget whose descendant (or itself) is a T.
    template <class T> T* shown() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (auto* found = qobject_cast<T*>(window))
                return found;
            if (auto* found = window->findChild<T*>())
                return found;
        }
        return nullptr;
    }

    std::shared_ptr<QtAppearanceProvider> appearance;
    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
};

} // namespace accountscreens
