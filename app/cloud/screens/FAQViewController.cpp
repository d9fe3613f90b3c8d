#include "app/cloud/screens/FAQViewController.h"

#include "app/cloud/SupportPages.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/FaqWebView.h"
#include "app/cloud/screens/WebView.h"
#include "app/core/screens/LayoutMarks.h"

#include <QLabel>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

FAQViewController::FAQViewController(QWidget* parent)
    : QWidget(parent), webView_(new FaqWebView({}, this)), loadingView_(makeLoadingView(this)),
      layout_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("faqViewController"));
    // The web page loads, and draws, under the loading line, which covers it until its first
    // load has ended: a hidden page would draw only once shown, a blank moment later.
    layout_->setStackingMode(QStackedLayout::StackAll);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(webView_);
    layout_->addWidget(loadingView_);
    layout_->setCurrentWidget(loadingView_);
    markOverlapsSiblings(loadingView_);
    connect(webView_->webView(), &WebView::loadFinished, this, &FAQViewController::showPage);
    if (!webView_->loadPage())
        showPage();
}

QWidget* FAQViewController::makeLoadingView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("faqLoadingView"));
    CloudPageKit::paintBackground(*view);
    auto* label = CloudPageKit::body(CloudPageKit::text("support.faq.loading"), view);
    label->setObjectName(QStringLiteral("faqLoadingLabel"));
    label->setAlignment(Qt::AlignHCenter); // a wrapping label: the whole width, centred
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(2);
    return view;
}

void FAQViewController::showPage() {
    if (!loadingView_)
        return;
    layout_->removeWidget(loadingView_);
    loadingView_->deleteLater();
    loadingView_ = nullptr;
}

void FAQViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        SupportPages::trackFaqViewed();
}
