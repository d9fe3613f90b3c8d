/*
 * Keeps one web view loaded with the FAQ address, which is asked for again at each loadPage(),
 * while a timer and the appearance observer trigger later loads.
 */
#include "app/cloud/screens/FaqWebView.h"

#include "app/cloud/SupportPages.h"
#include "app/cloud/screens/WebView.h"
#include "app/core/MainQueue.h"
#include "app/core/Workspace.h"
#include "app/core/screens/QtAppearanceProvider.h"

#include <QPointer>
#include <QVBoxLayout>

// An empty `address` falls back to the product's FAQ page. The first load is left to the owner's
// call of loadPage().
FaqWebView::FaqWebView(Address address, QWidget* parent)
    : QWidget(parent), address_(address ? std::move(address) : Address(&SupportPages::faqAddress)),
      webView_(WebView::create(this)) {
    setObjectName(QStringLiteral("faqWebView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView_);
    webView_->setLinkHandler([](const QUrl& url) {
        Workspace::shared()->openURL(url.toString(QUrl::FullyEncoded).toStdString());
    });
    // The timer's callback holds a guarded pointer, so a tick after the view is gone does nothing.
    QPointer<WebView> view = webView_;
    reloadTimer_ = MainQueue::executor()->scheduleRepeating(reloadInterval, [view] {
        if (view)
            view->reload();
    });
    QtAppearanceProvider::onChange(this, [this] { loadPage(); });
}

FaqWebView::~FaqWebView() {
    reloadTimer_->invalidate();
}

bool FaqWebView::loadPage() {
    const auto address = address_();
    // Without an address the page shown so far stays.
    if (address)
        webView_->load(QUrl(QString::fromStdString(*address)));
    return address.has_value();
}
