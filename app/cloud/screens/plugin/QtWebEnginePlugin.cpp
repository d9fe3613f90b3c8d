#include "app/cloud/screens/plugin/QtWebEnginePlugin.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>

namespace {

// How long after the user's click the page may hand over an address: as long as a browser lets a
// click open a window.
constexpr std::chrono::seconds clickLifetime{5};

bool isEmptyDocument(const QUrl& url) {
    return url.scheme() == QLatin1String("about") &&
           (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

// A page made for a new window that the user's click opens without an address: it loads
// nothing, and hands the address the opener then gives it to `clicked` once.
class WindowSinkPage final : public QWebEnginePage {
public:
    WindowSinkPage(QObject* parent, std::function<void(const QUrl&)> clicked)
        : QWebEnginePage(parent), clicked_(std::move(clicked)) {
        connect(this, &QWebEnginePage::urlChanged, this, &WindowSinkPage::handOver);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        handOver(url);
        return false;
    }

private:
    void handOver(const QUrl& url) {
        if (url.isEmpty() || isEmptyDocument(url) || handedOver_)
            return;
        handedOver_ = true;
        if (clicked_)
            clicked_(url);
        deleteLater();
    }

    std::function<void(const QUrl&)> clicked_;
    bool handedOver_ = false;
};

// A page that hands the links the user clicks to its view instead of following them, and asks
// its view about every other navigation, of the page and of its frames, before it is made. Only
// the user's input makes a click: each click (or Enter or Space on a link) lets the page hand
// over one address, a link followed or a window opened, for a few seconds; without one, a link
// the page's script follows is the page's own navigation, and a window it opens is dropped.
class CheckedPage final : public QWebEnginePage {
public:
    CheckedPage(QWebEngineView* view, WebEngine::ViewHandlers handlers)
        : QWebEnginePage(view), view_(view), handlers_(std::move(handlers)) {
        // The user's input reaches the view's render widget, a child the view makes later.
        view->installEventFilter(this);
        for (auto* child : view->children())
            child->installEventFilter(this);
        connect(this, &QWebEnginePage::newWindowRequested, this, &CheckedPage::openWindow);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (url.isEmpty())
            return true;
        if (type == NavigationTypeLinkClicked && handlers_.linkClicked && takeClick()) {
            handlers_.linkClicked(url);
            return false;
        }
        // A frame's own empty document holds nothing from elsewhere.
        if (isEmptyDocument(url))
            return true;
        return !handlers_.mayNavigate || handlers_.mayNavigate(url, isMainFrame);
    }

    // Every window is settled when it is asked for (openWindow): none is made here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == view_)
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            break;
        case QEvent::MouseButtonRelease: {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::MiddleButton)
                clicked_.start();
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                clicked_.start();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Whether a click of the user's is still waiting for its address; it is then spent.
    bool takeClick() {
        const bool fresh = clicked_.isValid() &&
                           clicked_.elapsed() <= std::chrono::milliseconds(clickLifetime).count();
        clicked_.invalidate();
        return fresh;
    }

    // A window the user's click opens is a link too: its address goes to the handler (or, opened
    // empty, the first address it is given). Any other is dropped.
    void openWindow(QWebEngineNewWindowRequest& request) {
        if (!handlers_.linkClicked || !request.isUserInitiated() || !takeClick())
            return;
        const QUrl url = request.requestedUrl();
        if (url.isEmpty() || isEmptyDocument(url))
            request.openIn(new WindowSinkPage(this, handlers_.linkClicked));
        else
            handlers_.linkClicked(url);
    }

    QWebEngineView* view_;
    WebEngine::ViewHandlers handlers_;
    QElapsedTimer clicked_; // since the user's last click that has not handed anything over
};

QWebEngineView* engineView(QWidget* view) {
    return qobject_cast<QWebEngineView*>(view);
}

} // namespace

QtWebEnginePlugin::QtWebEnginePlugin() {
    // Software rendering: no graphics context for the windows, no GPU process for the pages.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

QWidget* QtWebEnginePlugin::createView(QWidget* parent, ViewHandlers handlers) {
    auto* view = new QWebEngineView(parent);
    auto loadFinished = std::move(handlers.loadFinished);
    view->setPage(new CheckedPage(view, std::move(handlers)));
    if (loadFinished)
        QObject::connect(view, &QWebEngineView::loadFinished, view, std::move(loadFinished));
    return view;
}

void QtWebEnginePlugin::load(QWidget* view, const QUrl& url, const Headers& headers) {
    auto* engine = engineView(view);
    if (!engine)
        return;
    QWebEngineHttpRequest request(url);
    for (const auto& [name, value] : headers)
        request.setHeader(name, value);
    engine->load(request);
}

void QtWebEnginePlugin::stop(QWidget* view) {
    if (auto* engine = engineView(view))
        engine->stop();
}

void QtWebEnginePlugin::reload(QWidget* view) {
    if (auto* engine = engineView(view))
        engine->reload();
}

void QtWebEnginePlugin::setBackgroundColor(QWidget* view, const QColor& color) {
    if (auto* engine = engineView(view))
        engine->page()->setBackgroundColor(color);
}
