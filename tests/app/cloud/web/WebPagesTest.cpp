#include "app/cloud/screens/FAQViewController.h"
#include "app/cloud/screens/FaqWebView.h"
#include "app/cloud/screens/SupportTicketViewController.h"
#include "app/cloud/screens/SupportViewController.h"
#include "app/cloud/screens/UpdateViewController.h"
#include "app/cloud/screens/WebEngineView.h"
#include "app/core/screens/ThemeColors.h"
#include "tests/app/cloud/screens/CloudScreenTest.h"
#include "tests/support/SanitizerTime.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace cloudscreens;
using namespace std::chrono_literals;
using testsupport::scaledForSanitizer;

namespace {

// A private X display for the web engine when the tests have none: Xvfb on the first free
// display number, which it reports itself; stopped when the tests end.
class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
        // Drawn in software, so no GL driver is loaded (the engine's GPU is off already): Mesa's
        // driver, unloaded before the process ends, leaves allocations no leak check can trace.
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            return;
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class WebPages : public CloudScreenTest {
protected:
    void SetUp() override {
        CloudScreenTest::SetUp();
        // The web pages on this test's devservice, as VELMORA_SERVICE_URL puts them.
        auto values = networkInfo();
        values["Product Web Host"] = std::string("www.velmora.com");
        values["Product Web URL"] = service.baseUrl();
        useBundle(values, {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources"});
        WebView::setFactory({}); // the real web engine
    }
};

} // namespace

TEST_F(WebPages, FaqPageLoadsReloadsHourlyAndSendsClickedLinksToTheBrowser) {
    const std::string page = service.url("/applinks/frequently-asked-questions?theme=light");
    FaqWebView faq([&] { return std::optional(page); });
    int loaded = 0;
    QObject::connect(faq.webView(), &WebView::loadFinished, [&](bool ok) { loaded += ok ? 1 : 0; });
    faq.resize(900, 570);
    faq.show();
    faq.loadPage();
    ASSERT_TRUE(Screens::waitUntil([&] { return loaded == 1; }, scaledForSanitizer(60s)));
    Screens::processEventsFor(500ms);
    Screens::saveScreenshot(faq, "faq");

    executor->advance(1h);
    ASSERT_TRUE(Screens::waitUntil([&] { return loaded == 2; }, scaledForSanitizer(60s)));
    EXPECT_EQ(service.requests("GET", "/applinks/frequently-asked-questions").size(), 2u);

    auto* engine = dynamic_cast<WebEngineView*>(faq.webView());
    ASSERT_NE(engine, nullptr);
    auto* view = qobject_cast<QWebEngineView*>(engine->engineView());
    ASSERT_NE(view, nullptr);
    // The user clicks the link where the page shows it.
    std::optional<QPoint> link;
    view->page()->runJavaScript(
        QStringLiteral("(() => { const a = document.getElementById('troubleshooting-link');"
                       "a.scrollIntoView({block: 'center'}); const r = a.getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2]; })()"),
        [&](const QVariant& result) {
            const auto xy = result.toList();
            if (xy.size() == 2)
                link = QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
        });
    ASSERT_TRUE(Screens::waitUntil([&] { return link.has_value(); }, 30s));
    Screens::processEventsFor(300ms);
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, *link);
    ASSERT_TRUE(Screens::waitUntil([&] { return !workspace->openedURLs.empty(); },
                                   scaledForSanitizer(30s)));
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://help.velmora.test/articles/unstable-connection"});
    Screens::processEventsFor(300ms);
    EXPECT_EQ(view->url().toString().toStdString(), page);
    EXPECT_EQ(service.requests("GET", "/applinks/frequently-asked-questions").size(), 2u);
}

namespace {

// A window in a colour of no theme: where a view inside draws nothing, it shows.
class MagentaWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::magenta); }
};

} // namespace

// While its page has not drawn (the service is slow to send it), the FAQ view shows the theme's
// window colour, not the engine's white, and follows a change of appearance.
TEST_F(WebPages, TheFaqViewShowsTheThemesSurfaceUntilItsPageDraws) {
    service.setFault("GET", "/applinks/frequently-asked-questions", {.delay = 120s});
    setAppearance(AppPreferences::AppearanceOption::Dark);
    MagentaWindow window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* faq = new FaqWebView(
        [&] { return std::optional(service.url("/applinks/frequently-asked-questions")); });
    layout->addWidget(faq);
    window.resize(600, 400);
    window.show();
    faq->loadPage();
    ASSERT_TRUE(Screens::waitUntil(
        [&] { return !service.requests("GET", "/applinks/frequently-asked-questions").empty(); },
        scaledForSanitizer(60s)));
    for (const auto& [option, name] : {std::pair{AppPreferences::AppearanceOption::Dark, "dark"},
                                       {AppPreferences::AppearanceOption::Light, "light"}}) {
        SCOPED_TRACE(name);
        setAppearance(option);
        const QColor surface = ThemeColors::color(themeColorName::Surface);
        // Every pixel: the engine fills the whole view with one colour until the page comes.
        QImage drawn;
        const auto allSurface = [&] {
            drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (QColor(drawn.pixel(x, y)) != surface)
                        return false;
            return true;
        };
        EXPECT_TRUE(Screens::waitUntil(allSurface, scaledForSanitizer(10s)))
            << "drawn in " << QColor(drawn.pixel(drawn.rect().center())).name().toStdString()
            << ", not " << surface.name().toStdString();
        Screens::saveScreenshot(window, std::string("faq-before-the-page-") + name);
    }
}

// On a slow link the Support tab's FAQ says it is loading until its page has loaded, not only
// until its web view is made: here the service holds the page back until the test lets it go.
TEST_F(WebPages, TheFaqSaysItIsLoadingUntilItsPageHasLoaded) {
    const std::string path = "/applinks/frequently-asked-questions";
    service.holdBack("GET", path);
    SupportViewController support(new SupportTicketViewController);
    support.resize(900, 570);
    support.show();
    QTabBar* tabs = support.tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(SupportViewController::Faq).center());
    const auto loadingShown = [&] {
        const auto labels = support.findChildren<QLabel*>(QStringLiteral("faqLoadingLabel"));
        return std::any_of(labels.begin(), labels.end(),
                           [](const QLabel* label) { return label->isVisible(); });
    };
    ASSERT_TRUE(Screens::waitUntil(
        [&] {
            return support.page(SupportViewController::Faq) &&
                   !service.requests("GET", path).empty();
        },
        scaledForSanitizer(60s)));
    Screens::processEventsFor(500ms);
    EXPECT_TRUE(loadingShown()) << "the page is on its way";
    Screens::saveScreenshot(support, "support-faq-page-held-back");

    auto* faq = qobject_cast<FAQViewController*>(support.page(SupportViewController::Faq));
    ASSERT_NE(faq, nullptr);
    auto* engine = dynamic_cast<WebEngineView*>(faq->webView()->webView());
    ASSERT_NE(engine, nullptr);
    service.release();
    ASSERT_TRUE(Screens::waitUntil([&] { return !loadingShown(); }, scaledForSanitizer(60s)));
    // The line goes with the load's end, and the page it covered shows (the engine may still be
    // putting its first frame on the screen then).
    EXPECT_TRUE(engine->engineView()->isVisible());
    const QColor surface = ThemeColors::color(themeColorName::Surface);
    const auto pageDrawn = [&] {
        const QImage drawn = faq->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int pixels = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                pixels += QColor(drawn.pixel(x, y)) != surface;
        return pixels > drawn.width() * drawn.height() / 2;
    };
    EXPECT_TRUE(Screens::waitUntil(pageDrawn, scaledForSanitizer(5s)));
    EXPECT_EQ(engine->url().path().toStdString(), path);
    Screens::processEventsFor(500ms);
    Screens::saveScreenshot(support, "support-faq-page-loaded");
}

TEST_F(WebPages, TheUpdateScreenShowsTheServicesReleaseNotesAndRefusesALocalFile) {
    auto model = UpdateModel::create(
        {.networking = networking, .makeZeph = {}, .terminate = {}, .notificationCenter = nullptr});
    model->availableVersion = "4.3.0";
    model->releaseNote = service.url("/release-notes/4.3.0");
    UpdateViewController screen(model);
    screen.resize(900, 570);
    std::vector<bool> finished;
    screen.show();
    ASSERT_NE(screen.webView(), nullptr);
    QObject::connect(screen.webView(), &WebView::loadFinished,
                     [&](bool ok) { finished.push_back(ok); });
    ASSERT_TRUE(Screens::waitUntil([&] { return !finished.empty(); }, 90s));
    EXPECT_TRUE(finished.back());
    Screens::processEventsFor(500ms);
    Screens::saveScreenshot(screen, "update-release-notes");
    EXPECT_EQ(service.requests("GET", "/release-notes/4.3.0").size(), 1u);

    // A local file named as the release notes: not loaded, a note in its place.
    model->releaseNote = "file:///etc/passwd";
    screen.hide();
    finished.clear();
    screen.show();
    ASSERT_TRUE(Screens::waitUntil([&] { return !finished.empty(); }, 30s));
    EXPECT_FALSE(finished.back());
    auto* engine = dynamic_cast<WebEngineView*>(screen.webView());
    ASSERT_NE(engine, nullptr);
    Screens::processEventsFor(1000ms);
    auto* page = qobject_cast<QWebEngineView*>(engine->engineView());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->url().scheme(), QStringLiteral("file"));
    auto* note = engine->findChild<QLabel*>(QStringLiteral("refusedPageLabel"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    Screens::saveScreenshot(screen, "update-refused-release-notes");
}

// A page of the product's site that tries to take the view elsewhere: by a redirect, a refresh,
// a script, a form post or a frame. Every navigation the page makes is checked like the first
// address: another host's page (here the same service under another name, "localhost") is
// never requested. A refused navigation of the page puts a plain-text note in its place; a
// refused frame stays empty and its page stays; a reload that lands on the page brings it back.
// The service's own pages still load, and without the user's click nothing is handed over.
TEST_F(WebPages, EveryNavigationOfAPageIsCheckedNotOnlyTheFirstAddress) {
    const std::string foreign = "http://localhost:" + std::to_string(service.port());
    for (const char* method : {"GET", "POST"})
        service.addRoute({.method = method, .path = "/foreign/*", .handler = [](const auto&) {
                              return devservice::Response{
                                  200, "text/html", {}, "<html><body>FOREIGN</body></html>"};
                          }});
    const auto html = [](const std::string& body) {
        return devservice::Response{200, "text/html", {}, "<html><body>" + body + "</body></html>"};
    };
    // Off-site the first time, the page itself from then on.
    auto movedOnce = std::make_shared<std::atomic_int>(0);
    service.addRoute({.method = "GET", .path = "/hostile/moved-once", .handler = [=](const auto&) {
                          if (movedOnce->fetch_add(1) == 0)
                              return devservice::Response{
                                  302, "text/html", {{"Location", foreign + "/foreign/moved"}}, ""};
                          return html("<p id=\"back\">BACK</p>");
                      }});
    enum class Outcome {
        Refused,    // the note in place of the page
        FrameEmpty, // the page loads, its frame stays empty
        Loaded,     // the target loads
        Dropped,    // the page loads, nothing is handed over
        PageBack,   // refused, then a reload shows the page
    };
    struct Case {
        std::string name;
        std::optional<devservice::Response> page; // none: a route of its own
        std::string target;                       // the path the page goes to
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"redirect",
         devservice::Response{302, "text/html", {{"Location", foreign + "/foreign/redirect"}}, ""},
         "/foreign/redirect", Outcome::Refused},
        {"refresh",
         html("<meta http-equiv=\"refresh\" content=\"0;url=" + foreign + "/foreign/refresh\">"),
         "/foreign/refresh", Outcome::Refused},
        {"script", html("<script>location.href = \"" + foreign + "/foreign/script\";</script>"),
         "/foreign/script", Outcome::Refused},
        {"script-later",
         html("<script>setTimeout(() => { location = \"" + foreign +
              "/foreign/later\"; }, 200);</script>"),
         "/foreign/later", Outcome::Refused},
        {"form",
         html("<form method=\"post\" action=\"" + foreign +
              "/foreign/form\"><input name=\"password\" value=\"secret\"></form>"
              "<script>document.forms[0].submit();</script>"),
         "/foreign/form", Outcome::Refused},
        {"frame", html("<p>PAGE</p><iframe src=\"" + foreign + "/foreign/frame\"></iframe>"),
         "/foreign/frame", Outcome::FrameEmpty},
        {"own-redirect",
         devservice::Response{302, "text/html", {{"Location", "/release-notes/own-redirect"}}, ""},
         "/release-notes/own-redirect", Outcome::Loaded},
        {"own-frame", html("<iframe src=\"/release-notes/own-frame\"></iframe>"),
         "/release-notes/own-frame", Outcome::Loaded},
        {"new-window",
         html("<script>window.open(\"" + foreign + "/foreign/window\"); window.open(\"" + foreign +
              "/foreign/window\", \"_blank\");</script>"),
         "/foreign/window", Outcome::Dropped},
        {"moved-once", std::nullopt, "/foreign/moved", Outcome::PageBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page)
            service.addRoute({.method = "GET",
                              .path = "/hostile/" + c.name,
                              .handler = [page = *c.page](const auto&) { return page; }});
        WebEngineView view;
        std::vector<QUrl> handedOver;
        view.setLinkHandler([&](const QUrl& url) { handedOver.push_back(url); });
        std::vector<bool> finished;
        QObject::connect(&view, &WebView::loadFinished, [&](bool ok) { finished.push_back(ok); });
        view.resize(600, 400);
        view.show();
        const QUrl start(QString::fromStdString(service.url("/hostile/" + c.name)));
        view.load(start);
        const auto requested = [&] {
            return service.requests("GET", c.target).size() +
                   service.requests("POST", c.target).size();
        };
        const auto note = [&] {
            return view.findChild<QLabel*>(QStringLiteral("refusedPageLabel"));
        };
        const auto noteShown = [&] { return note() && note()->isVisible(); };
        auto* page = qobject_cast<QWebEngineView*>(view.engineView());
        ASSERT_NE(page, nullptr);
        switch (c.outcome) {
        case Outcome::Refused:
        case Outcome::PageBack:
            ASSERT_TRUE(Screens::waitUntil(noteShown, scaledForSanitizer(60s)));
            EXPECT_EQ(note()->textFormat(), Qt::PlainText);
            EXPECT_TRUE(note()->text().contains(QStringLiteral("localhost")))
                << note()->text().toStdString();
            EXPECT_TRUE(Screens::waitUntil([&] { return !finished.empty(); }, 30s));
            if (c.name == "redirect" || c.name == "refresh")
                Screens::saveScreenshot(view, "web-refused-" + c.name);
            break;
        case Outcome::FrameEmpty:
        case Outcome::Dropped:
            ASSERT_TRUE(
                Screens::waitUntil([&] { return !finished.empty(); }, scaledForSanitizer(60s)));
            EXPECT_TRUE(finished.front());
            break;
        case Outcome::Loaded:
            ASSERT_TRUE(Screens::waitUntil([&] { return requested() == 1 && !finished.empty(); },
                                           scaledForSanitizer(60s)));
            EXPECT_TRUE(finished.front());
            break;
        }
        Screens::processEventsFor(500ms);
        EXPECT_TRUE(handedOver.empty());
        if (c.outcome != Outcome::Loaded) {
            EXPECT_EQ(requested(), 0u);
        }
        if (c.outcome == Outcome::FrameEmpty) {
            // The frame holds its own empty document, not an error page from elsewhere.
            std::optional<QString> frame;
            page->page()->runJavaScript(
                QStringLiteral("(() => { const d = document.querySelector('iframe')"
                               ".contentDocument; return d ? d.location.href + '|' + "
                               "d.body.innerHTML : 'elsewhere'; })()"),
                [&](const QVariant& result) { frame = result.toString(); });
            ASSERT_TRUE(Screens::waitUntil([&] { return frame.has_value(); }, 30s));
            EXPECT_EQ(*frame, QStringLiteral("about:blank|"));
            Screens::saveScreenshot(view, "web-refused-frame");
        }
        if (c.outcome == Outcome::PageBack) {
            // The hourly reload of the FAQ page is this reload.
            finished.clear();
            view.reload();
            ASSERT_TRUE(
                Screens::waitUntil([&] { return !finished.empty(); }, scaledForSanitizer(60s)));
            EXPECT_TRUE(finished.back());
            EXPECT_EQ(view.url().toString().toStdString(), start.toString().toStdString());
            EXPECT_EQ(service.requests("GET", "/hostile/moved-once").size(), 2u);
        }
        if (c.outcome == Outcome::Refused) {
            EXPECT_TRUE(noteShown());
            EXPECT_FALSE(page->isVisible());
        } else {
            EXPECT_FALSE(noteShown());
            EXPECT_TRUE(page->isVisible());
        }
        EXPECT_NE(page->url().host(), QStringLiteral("localhost"));
    }
}

// A page hands an address to the browser only for the user's click, and one per click: a
// window the page opens and a location it sets without one hand nothing over.
TEST_F(WebPages, OnlyTheUsersClickHandsAnAddressToTheBrowserOncePerClick) {
    const std::string foreign = "http://localhost:" + std::to_string(service.port());
    const auto html = [](const std::string& body) {
        return devservice::Response{
            200, "text/html", {}, "<html><body style=\"margin:0\">" + body + "</body></html>"};
    };
    service.addRoute({.method = "GET", .path = "/applinks/popups", .handler = [=](const auto&) {
                          return html("<script>for (let i = 0; i < 3; ++i) window.open(\"" +
                                      foreign +
                                      "/foreign/popup\");"
                                      "setTimeout(() => { location = \"" +
                                      foreign + "/foreign/location\"; }, 300);</script>");
                      }});
    // A link over the whole page, to a new window, that opens two more.
    service.addRoute(
        {.method = "GET", .path = "/applinks/clicked", .handler = [=](const auto&) {
             return html(
                 "<a id=\"link\" target=\"_blank\" href=\"https://help.velmora.test/clicked\" "
                 "style=\"display:block;width:100vw;height:100vh\" onclick=\""
                 "window.open('https://help.velmora.test/popup-1');"
                 "window.open('https://help.velmora.test/popup-2');\">Help</a>");
         }});

    {
        FaqWebView faq([&] { return std::optional(service.url("/applinks/popups")); });
        faq.resize(600, 400);
        faq.show();
        faq.loadPage();
        const auto note = [&] {
            return faq.findChild<QLabel*>(QStringLiteral("refusedPageLabel"));
        };
        ASSERT_TRUE(Screens::waitUntil([&] { return note() && note()->isVisible(); },
                                       scaledForSanitizer(60s)));
        Screens::processEventsFor(1s);
        EXPECT_TRUE(workspace->openedURLs.empty());
        EXPECT_TRUE(service.requests("GET", "/foreign/popup").empty());
        EXPECT_TRUE(service.requests("GET", "/foreign/location").empty());
    }

    FaqWebView faq([&] { return std::optional(service.url("/applinks/clicked")); });
    bool loaded = false;
    QObject::connect(faq.webView(), &WebView::loadFinished, [&](bool ok) { loaded = ok; });
    faq.resize(600, 400);
    faq.show();
    faq.loadPage();
    ASSERT_TRUE(Screens::waitUntil([&] { return loaded; }, scaledForSanitizer(60s)));
    Screens::processEventsFor(500ms);
    auto* view =
        qobject_cast<QWebEngineView*>(dynamic_cast<WebEngineView*>(faq.webView())->engineView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->focusProxy(), nullptr);
    const std::vector<std::string> addresses = {"https://help.velmora.test/clicked",
                                                "https://help.velmora.test/popup-1",
                                                "https://help.velmora.test/popup-2"};
    for (std::size_t click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(200, 150));
        ASSERT_TRUE(Screens::waitUntil([&] { return workspace->openedURLs.size() >= click; },
                                       scaledForSanitizer(30s)));
        Screens::processEventsFor(1s);
        ASSERT_EQ(workspace->openedURLs.size(), click);
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), workspace->openedURLs.back()),
                  addresses.end())
            << workspace->openedURLs.back();
    }
    EXPECT_EQ(view->url().toString().toStdString(), service.url("/applinks/clicked"));
}
