#pragma once

#include "app/cloud/screens/WebView.h"

#include <QTimer>

class QWebEngineView;

// The web view over Qt WebEngine: the page's own loads, redirects and form posts are followed;
// a navigation the user starts by clicking a link is refused and handed to the link handler.
class WebEngineView final : public WebView {
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent = nullptr);

    void reload() override;
    QUrl url() const override { return url_; }
    QWebEngineView* engineView() const { return view_; }

protected:
    void loadPage(const QUrl& url, std::chrono::milliseconds timeout) override;
    void showRefusal(const QUrl& url, const QString& text) override;

private:
    void finished(bool ok);

    QWebEngineView* view_;
    QTimer timeout_;
    QUrl url_;
};
