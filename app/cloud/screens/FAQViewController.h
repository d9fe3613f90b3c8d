#pragma once

#include <QWidget>

class FaqWebView;
class QStackedLayout;

// The FAQ page of the main window: the FAQ web page, loaded when the page is made; each time
// the page shows, "app_view_faqs" is reported. Until the web page's first load has ended (loaded,
// failed or timed out) the loading line covers it.
class FAQViewController : public QWidget {
    Q_OBJECT
public:
    explicit FAQViewController(QWidget* parent = nullptr);

    FaqWebView* webView() const { return webView_; }

    // The loading line ("faqLoadingLabel") on the page's background: what the FAQ page shows
    // until its web page has loaded.
    static QWidget* makeLoadingView(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPage();

    FaqWebView* webView_;
    QWidget* loadingView_;
    QStackedLayout* layout_;
};
