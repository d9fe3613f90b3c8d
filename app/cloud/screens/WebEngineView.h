#pragma once

#include "app/cloud/screens/WebEngine.h"
#include "app/cloud/screens/WebView.h"

#include <QTimer>

class QLabel;

// The web view over Qt WebEngine (WebEngine, loaded with the first view): the page's own loads,
// redirects, refreshes, form posts and frames are followed while they stay on the pages
// WebPageAddress allows, and refused with the note in place of the page otherwise; a navigation
// the user starts by clicking a link is refused and handed to the link handler. Without the
// engine the view says so and every load fails.
class WebEngineView final : public WebView {
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent = nullptr);

    void reload() override;
    QUrl url() const override { return url_; }
    // The engine's page view (a QWebEngineView); nullptr without the engine.
    QWidget* engineView() const { return view_; }

protected:
    void loadPage(const QUrl& url, std::chrono::milliseconds timeout) override;
    void showRefusal(const QUrl& url, const QString& text) override;

private:
    void finished(bool ok);
    // Whether the page may go on to `url`; when not, the note takes the page's place.
    bool mayNavigate(const QUrl& url);

    WebEngine* engine_;
    QWidget* view_ = nullptr;
    QLabel* refusal_ = nullptr; // in place of a page that may not be loaded
    QTimer timeout_;
    QUrl url_;
};
