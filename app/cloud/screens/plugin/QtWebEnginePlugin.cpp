#include "app/cloud/screens/plugin/QtWebEnginePlugin.h"

#include <QQuickWindow>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A page that hands link clicks to its view instead of following them.
class LinkRefusingPage final : public QWebEnginePage {
public:
    LinkRefusingPage(QObject* parent, std::function<void(const QUrl&)> clicked)
        : QWebEnginePage(parent), clicked_(std::move(clicked)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (type != NavigationTypeLinkClicked || url.isEmpty())
            return true;
        clicked_(url);
        return false;
    }
    // Links that would open a new window are clicks too.
    QWebEnginePage* createWindow(WebWindowType) override {
        auto* sink = new LinkRefusingPage(this, clicked_);
        connect(sink, &QWebEnginePage::urlChanged, this, [this, sink](const QUrl& url) {
            clicked_(url);
            sink->deleteLater();
        });
        return sink;
    }

private:
    std::function<void(const QUrl&)> clicked_;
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

QWidget* QtWebEnginePlugin::createView(QWidget* parent, std::function<void(bool ok)> loadFinished,
                                       std::function<void(const QUrl&)> linkClicked) {
    auto* view = new QWebEngineView(parent);
    if (linkClicked)
        view->setPage(new LinkRefusingPage(view, std::move(linkClicked)));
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
