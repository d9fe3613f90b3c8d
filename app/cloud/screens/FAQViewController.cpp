#include "app/cloud/screens/FAQViewController.h"

#include "app/cloud/SupportPages.h"
#include "app/cloud/screens/FaqWebView.h"

#include <QShowEvent>
#include <QVBoxLayout>

FAQViewController::FAQViewController(QWidget* parent)
    : QWidget(parent), webView_(new FaqWebView({}, this)) {
    setObjectName(QStringLiteral("faqViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView_);
    webView_->loadPage();
}

void FAQViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        SupportPages::trackFaqViewed();
}
