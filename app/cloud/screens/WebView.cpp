/*
 * Chooses which kind of web view to make and checks each requested address before a subclass may
 * load it.
 */
#include "app/cloud/screens/WebView.h"

#include "app/cloud/screens/WebEngineView.h"
#include "app/core/WebPageAddress.h"

namespace {

Q_GLOBAL_STATIC(WebView::Factory, installedFactory)

} // namespace

WebView* WebView::create(QWidget* parent) {
    if (*installedFactory())
        return (*installedFactory())(parent);
    return new WebEngineView(parent);
}

// A refused address reports its failure before load returns, so connect to loadFinished before
// calling this.
void WebView::load(const QUrl& url, std::chrono::milliseconds timeout) {
    if (const auto text = refusal(url)) {
        showRefusal(url, *text);
        emit loadFinished(false);
        return;
    }
    loadPage(url, timeout);
}

std::optional<QString> WebView::refusal(const QUrl& url) {
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (WebPageAddress::mayLoad(address))
        return std::nullopt;
    return QString::fromStdString(WebPageAddress::refusalText(address));
}

// Views that already exist are unaffected; an empty factory makes create fall back to
// WebEngineView.
void WebView::setFactory(Factory factory) {
    *installedFactory() = std::move(factory);
}
