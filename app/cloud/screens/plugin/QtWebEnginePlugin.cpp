#include "app/cloud/screens/plugin/QtWebEnginePlugin.h"

#include <QQuickWindow>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A page made for a new window that a page opens: it loads nothing, and hands the address it was
// opened with to `clicked` once.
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
        if (url.isEmpty() || handedOver_)
            return;
        handedOver_ = true;
        if (clicked_)
            clicked_(url);
        deleteLater();
    }

    std::function<void(const QUrl&)> clicked_;
    bool handedOver_ = false;
};

// A page that hands link clicks to its view instead of following them, and asks its view about
// every other navigation, of the page and of its frames, before it is made.
class CheckedPage final : public QWebEnginePage {
public:
    CheckedPage(QObject* parent, WebEngine::ViewHandlers handlers)
        : QWebEnginePage(parent), handlers_(std::move(handlers)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (url.isEmpty())
            return true;
        if (type == NavigationTypeLinkClicked && handlers_.linkClicked) {
            handlers_.linkClicked(url);
            return false;
        }
        // A frame's own empty document holds nothing from elsewhere.
        if (url.scheme() == QLatin1String("about") &&
            (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc")))
            return true;
        return !handlers_.mayNavigate || handlers_.mayNavigate(url);
    }
    // Links that would open a new window are clicks too.
    QWebEnginePage* createWindow(WebWindowType) override {
        return new WindowSinkPage(this, handlers_.linkClicked);
    }

private:
    WebEngine::ViewHandlers handlers_;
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
