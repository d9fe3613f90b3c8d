#pragma once

#include "platform/observable/Observable.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QTimer;
class WebEngine;

// An add-on's page of the product's web host in a sheet, with get and cancel. An address that
// WebPageAddress refuses is not loaded, neither the first one nor one the page goes on to (a
// link, a redirect, a form post): the sheet shows a plain-text note in place of the page and
// `loading` is false. A refused frame loads nothing and the page stays. The presenter
// attaches it to its window (QtSheetHost) and learns the choice from the sheet's result: 1 for
// get, -1001 for cancel. The buttons end the sheet attached to the dialog's window; without one
// they do nothing.
class AddonDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int getResponse = 1;
    static constexpr int cancelResponse = -1001;
    static constexpr int loadTimeoutSeconds = 60;

    explicit AddonDialog(QUrl addonURL, QWidget* parent = nullptr);

    // Opens the dialog as a sheet attached to `window`; `ended` gets its response. Nothing when
    // there is no window or no sheet host.
    static void present(QWidget* window, const std::string& addonURL,
                        std::function<void(int response)> ended);

    // The page is loading; stays true when it never finishes.
    platform::Observable<bool> loading{false};
    // The engine's page view (a QWebEngineView); nullptr when the web engine cannot be loaded.
    QWidget* webview() const { return webview_; }

    void getClicked();
    void cancelClicked();

private:
    void endAttachedSheet(int response);
    // Whether the page or one of its frames may go on to `url`; when the page may not, the note
    // takes its place.
    bool mayNavigate(const QUrl& url, bool mainFrame);

    QUrl addonURL_;
    WebEngine* engine_;
    QWidget* webview_ = nullptr;
    QLabel* note_ = nullptr; // in place of a page that may not be shown
    QTimer* timeout_;
};
