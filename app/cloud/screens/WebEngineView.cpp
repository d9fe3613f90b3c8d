#include "app/cloud/screens/WebEngineView.h"

#include <QVBoxLayout>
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

} // namespace

WebEngineView::WebEngineView(QWidget* parent) : WebView(parent), view_(new QWebEngineView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(new LinkRefusingPage(view_, [this](const QUrl& url) { linkClicked(url); }));
    view_->setAccessibleName(QStringLiteral("Web page"));
    connect(view_, &QWebEngineView::loadFinished, this, &WebEngineView::finished);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        view_->stop();
        emit loadFinished(false);
    });
}

void WebEngineView::loadPage(const QUrl& url, std::chrono::milliseconds timeout) {
    url_ = url;
    timeout_.start(timeout);
    view_->load(url);
}

void WebEngineView::showRefusal(const QUrl& url, const QString& text) {
    url_ = url;
    timeout_.stop();
    view_->stop();
    view_->setContent(text.toUtf8(), QStringLiteral("text/plain;charset=utf-8"));
}

void WebEngineView::reload() {
    timeout_.start(std::chrono::milliseconds(defaultTimeout));
    view_->reload();
}

void WebEngineView::finished(bool ok) {
    if (!timeout_.isActive())
        return; // already reported as timed out
    timeout_.stop();
    emit loadFinished(ok);
}
