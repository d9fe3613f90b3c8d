#pragma once

#include <QWidget>

class FaqWebView;

// The FAQ page of the main window: the FAQ web page, loaded when the page is made; each time
// the page shows, "app_view_faqs" is reported.
class FAQViewController : public QWidget {
    Q_OBJECT
public:
    explicit FAQViewController(QWidget* parent = nullptr);

    FaqWebView* webView() const { return webView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    FaqWebView* webView_;
};
