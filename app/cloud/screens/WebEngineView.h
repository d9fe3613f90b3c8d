#pragma once

#include "app/cloud/screens/WebEngine.h"
#include "app/cloud/screens/WebView.h"

#include <QTimer>

class QLabel;

// The web view over Qt WebEngine (WebEngine, loaded with the first view): the page's own loads,
// redirects, refreshes, form posts and frames are followed while they stay on the pages
// WebPageAddress allows. A refused navigation of the page puts the note in its place; a refused
// frame loads nothing and its page stays. A navigation the user starts by clicking a link is
// refused and handed to the link handler. Once the note is shown, a reload loads the page asked
// for afresh, and the page comes back when a load reaches it. Until a page draws, the view shows
// its window colour (the theme's, in either appearance), never the engine's white. Without the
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
    void changeEvent(QEvent* event) override;

private:
    void finished(bool ok);
    // Whether the page or one of its frames may go on to `url`; when the page may not, the note
    // takes its place.
    bool mayNavigate(const QUrl& url, bool mainFrame);
    void showNote(const QString& text);

    WebEngine* engine_;
    QWidget* view_ = nullptr;
    QLabel* refusal_ = nullptr; // in place of a page that may not be loaded
    QTimer timeout_;
    QUrl url_;
    bool refused_ = false;          // the note is in the page's place
    bool refusedSinceLoad_ = false; // a navigation was refused since the last load began
};
