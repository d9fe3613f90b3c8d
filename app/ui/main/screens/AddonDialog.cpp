#include "app/ui/main/screens/AddonDialog.h"

#include "app/core/Localization.h"
#include "app/core/WebPageAddress.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "app/ui/settings/screens/QtSheetHost.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineView>

void AddonDialog::present(QWidget* window, const std::string& addonURL,
                          std::function<void(int response)> ended) {
    const auto host = QtSheetHost::shared();
    if (!host || !window)
        return;
    auto* dialog = new AddonDialog(QUrl(QString::fromStdString(addonURL)), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ThemeColors::setWidgetColor(*dialog, QPalette::Window,
                                ThemeColors::color(themeColorName::Surface));
    connect(dialog, &QDialog::finished, dialog, [ended = std::move(ended)](int code) {
        if (ended)
            ended(code);
    });
    host->attachSheet(window, dialog, SheetHost::SheetKind::Window);
    dialog->open();
}

AddonDialog::AddonDialog(QUrl addonURL, QWidget* parent)
    : QDialog(parent), addonURL_(std::move(addonURL)), webview_(new QWebEngineView(this)),
      timeout_(new QTimer(this)) {
    setObjectName(QStringLiteral("addonDialog"));
    setWindowTitle(QStringLiteral(" "));
    resize(560, 520);
    auto* get = new QPushButton(
        QString::fromStdString(Localization::localizedString("addon.dialog.get")), this);
    auto* cancel = new QPushButton(
        QString::fromStdString(Localization::localizedString("addon.dialog.cancel")), this);
    get->setObjectName(QStringLiteral("getButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    get->setDefault(true);
    connect(get, &QPushButton::clicked, this, &AddonDialog::getClicked);
    connect(cancel, &QPushButton::clicked, this, &AddonDialog::cancelClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(get);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(webview_, 1);
    layout->addLayout(buttons);

    connect(webview_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok)
            return;
        timeout_->stop();
        loading = false;
    });
    // A page that does not answer in time stops loading; the spinner stays.
    timeout_->setSingleShot(true);
    timeout_->setInterval(loadTimeoutSeconds * 1000);
    connect(timeout_, &QTimer::timeout, webview_, &QWebEngineView::stop);

    // Only the product's own pages (WebPageAddress); another address shows a plain-text note.
    const std::string address = addonURL_.toString(QUrl::FullyEncoded).toStdString();
    if (!WebPageAddress::mayLoad(address)) {
        webview_->setContent(QByteArray::fromStdString(WebPageAddress::refusalText(address)),
                             QStringLiteral("text/plain;charset=utf-8"));
        return;
    }
    loading = true;
    QWebEngineHttpRequest request(addonURL_);
    request.setHeader("Cache-Control", "no-cache");
    webview_->load(request);
    timeout_->start();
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
    if (host->sheet(id) == this)
        host->endSheet(id, response);
}
