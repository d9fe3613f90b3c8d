#pragma once

#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A web page inside a screen. Loads a page with a time-out (a load that does not finish in time
// is stopped and reported as failed), reloads it, and hands every link the user clicks to the
// link handler instead of following it: the page stays where it was. Only pages that
// WebPageAddress allows are shown, whether asked for here or reached by the page itself (a
// redirect, a refresh, a script, a form post): any other address is refused with a printed line,
// the view shows a short plain-text note instead and reports a failed load. A frame of the page
// that would load another address stays empty, with a printed line, and the page stays. The
// application's web views are Qt WebEngine pages (WebEngineView); tests install a factory of
// their own.
class WebView : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<WebView*(QWidget* parent)>;
    static constexpr std::chrono::seconds defaultTimeout{60};

    using QWidget::QWidget;

    void load(const QUrl& url, std::chrono::milliseconds timeout = defaultTimeout);
    virtual void reload() = 0;
    // The page asked for last.
    virtual QUrl url() const = 0;
    // Gets each link the user clicks (the page does not follow it).
    void setLinkHandler(std::function<void(const QUrl&)> handler) {
        linkHandler_ = std::move(handler);
    }

    // The note shown in place of the page at `url` when it may not be shown (a printed line says
    // why); nothing when it may.
    static std::optional<QString> refusal(const QUrl& url);

    // A new web view: the installed factory's, else a WebEngineView.
    static WebView* create(QWidget* parent = nullptr);
    // Tests: the factory of the web views made from now on; none restores the default.
    static void setFactory(Factory factory);

signals:
    // A load ended: true when the page loaded.
    void loadFinished(bool ok);

protected:
    // Loads an allowed page.
    virtual void loadPage(const QUrl& url, std::chrono::milliseconds timeout) = 0;
    // Shows `text` as plain text in place of a refused page at `url`.
    virtual void showRefusal(const QUrl& url, const QString& text) = 0;

    void linkClicked(const QUrl& url) {
        if (linkHandler_)
            linkHandler_(url);
    }

private:
    std::function<void(const QUrl&)> linkHandler_;
};
