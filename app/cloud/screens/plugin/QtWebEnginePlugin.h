/*
 * Gives the program web views as plain QWidget pointers and turns them back into engine views on
 * each call; a widget of another kind is ignored.
 */
#pragma once

#include "app/cloud/screens/WebEngine.h"

#include <QObject>

// The web engine plugin over Qt WebEngine (see WebEngine).
class QtWebEnginePlugin final : public QObject, public WebEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebEngine_iid)
    Q_INTERFACES(WebEngine)
public:
    // Must run before the first window or page exists, since rendering is chosen once per process.
    QtWebEnginePlugin();

    QWidget* createView(QWidget* parent, ViewHandlers handlers) override;
    void load(QWidget* view, const QUrl& url, const Headers& headers) override;
    void stop(QWidget* view) override;
    void reload(QWidget* view) override;
    void setBackgroundColor(QWidget* view, const QColor& color) override;
};
