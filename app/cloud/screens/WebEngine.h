#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtPlugin>

#include <functional>

class QColor;
class QUrl;
class QWidget;

// Qt WebEngine behind a plugin that the program loads when it shows its first web page, so that
// starting it costs neither the engine's libraries nor its graphics set-up. The plugin renders in
// software (the scene graph's software backend, the engine's GPU process off).
class WebEngine {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    virtual ~WebEngine() = default;

    // What a page view tells the one who made it; each may be empty.
    struct ViewHandlers {
        // The end of each load.
        std::function<void(bool ok)> loadFinished;
        // A link the user clicks, or a window the user's click opens, goes here and the page
        // stays: at most one address per click. Without a click, a link the page's script
        // follows is the page's own navigation and a window it opens is dropped.
        std::function<void(const QUrl&)> linkClicked;
        // Asked before every other navigation of the page (`mainFrame`) and of each of its
        // frames: loads, redirects, refreshes, form posts, reloads, history. False stops it; a
        // stopped frame loads nothing and its page stays. Frames' own empty documents
        // (about:blank, about:srcdoc) are not asked about.
        std::function<bool(const QUrl&, bool mainFrame)> mayNavigate;
    };

    // A new page view in `parent`.
    virtual QWidget* createView(QWidget* parent, ViewHandlers handlers) = 0;
    // On a view made by createView.
    virtual void load(QWidget* view, const QUrl& url, const Headers& headers) = 0;
    virtual void stop(QWidget* view) = 0;
    virtual void reload(QWidget* view) = 0;
    // What the view shows where its page draws nothing: before a load's first paint, and behind a
    // page without a background of its own.
    virtual void setBackgroundColor(QWidget* view, const QColor& color) = 0;

    // The engine, loaded on the first call; nullptr (with a logged line) when the plugin cannot be
    // loaded. Main thread only.
    static WebEngine* shared();
};

#define WebEngine_iid "com.velmora.app.WebEngine/4"
Q_DECLARE_INTERFACE(WebEngine, WebEngine_iid)
