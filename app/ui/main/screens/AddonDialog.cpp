/*
 * Shows an add-on's web page in a sheet with get and cancel buttons. present builds the dialog,
 * attaches it to the sheet host and opens it; the constructor either starts loading the page or,
 * for a refused address or a missing engine, shows a note in its place. A timer started with the
 * load stops a page that takes too long, and mayNavigate applies the same address check to the
 * navigations the engine asks about. The buttons end the sheet through the host, and the caller's
 * callback runs on QDialog::finished.
 */
#include "app/ui/main/screens/AddonDialog.h"

#include "app/cloud/screens/WebEngine.h"
#include "app/cloud/screens/WebView.h"
#include "app/core/Localization.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Without a sheet host or a window this returns and ended is not called, so a caller cannot count
// on an answer.
void AddonDialog::present(QWidget* window, const std::string& addonURL,
                          std::function<void(int response)> ended) {
    const auto host = QtSheetHost::shared();
    if (!host || !window)
        return;
    auto* dialog = new AddonDialog(QUrl(QString::fromStdString(addonURL)), window);
    // No pointer to the dialog is kept here: it deletes itself once closed, or goes with its
    // parent window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ThemeColors::setWidgetColor(*dialog, QPalette::Window,
                                ThemeColors::color(themeColorName::Surface));
    connect(dialog, &QDialog::finished, dialog, [ended = std::move(ended)](int code) {
        // Calling an empty std::function would throw, so a caller may pass none.
        if (ended)
            ended(code);
    });
    host->attachSheet(window, dialog, SheetHost::SheetKind::Window);
    dialog->open();
}

AddonDialog::AddonDialog(QUrl addonURL, QWidget* parent)
    : QDialog(parent), addonURL_(std::move(addonURL)), engine_(WebEngine::shared()),
      timeout_(new QTimer(this)) {
    setObjectName(QStringLiteral("addonDialog"));
    setWindowTitle(QString::fromStdString(Localization::localizedString("addon.dialog.title")));
    resize(560, 520);
    auto* get = new QPushButton(
        QString::fromStdString(Localization::localizedString("addon.dialog.get")), this);
    auto* cancel = new QPushButton(
        QString::fromStdString(Localization::localizedString("addon.dialog.cancel")), this);
    get->setObjectName(QStringLiteral("getButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    get->setAccessibleName(get->text());
    cancel->setAccessibleName(cancel->text());
    get->setDefault(true);
    setStyleSheet(ThemeColors::dialogButtonStyleSheet());
    connect(get, &QPushButton::clicked, this, &AddonDialog::getClicked);
    connect(cancel, &QPushButton::clicked, this, &AddonDialog::cancelClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(get);
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("refusedPageLabel"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->setAlignment(Qt::AlignCenter);
    note_->hide();
    layout->addWidget(note_, 1);
    // Only the product's own pages (WebPageAddress); another address shows a plain-text note.
    const auto refusal = WebView::refusal(addonURL_);
    // A refused address has nothing to wait for, so it does not count as loading.
    loading = !refusal;
    if (!engine_ || refusal) {
        // Without the engine the spinner stays, as for a page that never loads.
        note_->setText(refusal.value_or(
            QString::fromStdString(Localization::localizedString("web.page.unavailable"))));
        note_->show();
        // This path returns before the shared layout code below, so it adds the buttons itself; no
        // view is created and the timer is not started.
        layout->addLayout(buttons);
        return;
    }
    webview_ = engine_->createView(
        this, {.loadFinished =
                   [this](bool ok) {
                       // A failed load changes nothing here: loading stays true and the timer runs
                       // on until it fires and stops the view.
                       if (!ok)
                           return;
                       timeout_->stop();
                       loading = false;
                   },
               .linkClicked = {},
               .mayNavigate = [this](const QUrl& url,
                                     bool mainFrame) { return mayNavigate(url, mainFrame); }});
    webview_->setAccessibleName(QStringLiteral("Web page"));
    layout->addWidget(webview_, 1);
    layout->addLayout(buttons);

    // A page that does not answer in time stops loading; the spinner stays.
    timeout_->setSingleShot(true);
    // QTimer counts in milliseconds, the constant in seconds.
    timeout_->setInterval(loadTimeoutSeconds * 1000);
    // Connected only past the early return, where both engine_ and webview_ have been set.
    connect(timeout_, &QTimer::timeout, this, [this] { engine_->stop(webview_); });

    // The header asks caches to check with the server before they reuse a stored copy of the page.
    engine_->load(webview_, addonURL_, {{"Cache-Control", "no-cache"}});
    timeout_->start();
}

// Answers the engine at once and leaves the visible change to a queued call. That call has the
// dialog as its context object, so Qt drops it if the dialog is deleted before it runs.
bool AddonDialog::mayNavigate(const QUrl& url, bool mainFrame) {
    auto text = WebView::refusal(url);
    if (!text)
        return true;
    // A frame stays empty; its page stays.
    if (!mainFrame)
        return false;
    // Shown once the engine has dropped the navigation, outside its call.
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(*text)] {
            // The timer is stopped as well, or it would fire later for a page already given up.
            // Hiding the view lets the note take its place in the layout.
            timeout_->stop();
            engine_->stop(webview_);
            webview_->hide();
            note_->setText(text);
            note_->show();
            loading = false;
        },
        Qt::QueuedConnection);
    return false;
}

void AddonDialog::getClicked() {
    endAttachedSheet(getResponse);
}

void AddonDialog::cancelClicked() {
    endAttachedSheet(cancelResponse);
}

void AddonDialog::endAttachedSheet(int response) {
    const auto host = QtSheetHost::shared();
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host || !window)
        return;
    const WindowId id = QtSheetHost::idOf(window);
    // The host looks sheets up by window, so this makes sure the window's sheet is still this
    // dialog; a late click then cannot end another sheet with this response.
    if (host->sheet(id) == this)
        host->endSheet(id, response);
}
