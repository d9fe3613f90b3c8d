#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtPlugin>

#include <functional>

class QUrl;
class QWidget;

// Qt WebEngine behind a plugin that the program loads when it shows its first web page, so that
// starting it costs neither the engine's libraries nor its graphics set-up. The plugin renders in
// software (the scene graph's software backend, the engine's GPU process off).
class WebEngine {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    virtual ~WebEngine() = default;

    // A new page view in `parent`. `loadFinished` gets the end of each load; with `linkClicked`
    // set, a link the user clicks (or a page opening a new window) goes to it and the page stays.
    virtual QWidget* createView(QWidget* parent, std::function<void(bool ok)> loadFinished,
                                std::function<void(const QUrl&)> linkClicked) = 0;
    // On a view made by createView.
    virtual void load(QWidget* view, const QUrl& url, const Headers& headers) = 0;
    virtual void stop(QWidget* view) = 0;
    virtual void reload(QWidget* view) = 0;

    // The engine, loaded on the first call; nullptr (with a logged line) when the plugin cannot be
    // loaded. Main thread only.
    static WebEngine* shared();
};

#define WebEngine_iid "com.velmora.app.WebEngine/1"
Q_DECLARE_INTERFACE(WebEngine, WebEngine_iid)
