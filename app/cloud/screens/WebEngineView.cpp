#include "app/cloud/screens/WebEngineView.h"

#include "app/core/Localization.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

WebEngineView::WebEngineView(QWidget* parent) : WebView(parent), engine_(WebEngine::shared()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!engine_) {
        auto* missing = new QLabel(
            QString::fromStdString(Localization::localizedString("web.page.unavailable")), this);
        missing->setTextFormat(Qt::PlainText);
        missing->setAlignment(Qt::AlignCenter);
        layout->addWidget(missing);
        return;
    }
    view_ = engine_->createView(
        this, {.loadFinished = [this](bool ok) { finished(ok); },
               .linkClicked = [this](const QUrl& url) { linkClicked(url); },
               .mayNavigate = [this](const QUrl& url,
                                     bool mainFrame) { return mayNavigate(url, mainFrame); }});
    engine_->setBackgroundColor(view_, palette().color(QPalette::Window));
    layout->addWidget(view_);
    view_->setAccessibleName(QStringLiteral("Web page"));
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        engine_->stop(view_);
        emit loadFinished(false);
    });
}

void WebEngineView::changeEvent(QEvent* event) {
    WebView::changeEvent(event);
    // The theme's window colour follows the appearance through the palette.
    if (event->type() == QEvent::PaletteChange && view_)
        engine_->setBackgroundColor(view_, palette().color(QPalette::Window));
}

void WebEngineView::loadPage(const QUrl& url, std::chrono::milliseconds timeout) {
    url_ = url;
    if (!view_) {
        QMetaObject::invokeMethod(
            this, [this] { emit loadFinished(false); }, Qt::QueuedConnection);
        return;
    }
    // After a refusal the note stays until this load has reached the page (finished).
    refusedSinceLoad_ = false;
    if (!refused_) {
        if (refusal_)
            refusal_->hide();
        view_->show();
    }
    timeout_.start(timeout);
    engine_->load(view_, url, {});
}

void WebEngineView::showRefusal(const QUrl& url, const QString& text) {
    url_ = url;
    showNote(text);
}

void WebEngineView::showNote(const QString& text) {
    refused_ = true;
    refusedSinceLoad_ = true;
    timeout_.stop();
    if (view_) {
        engine_->stop(view_);
        view_->hide();
    }
    if (!refusal_) {
        refusal_ = new QLabel(this);
        refusal_->setObjectName(QStringLiteral("refusedPageLabel"));
        refusal_->setTextFormat(Qt::PlainText);
        refusal_->setWordWrap(true);
        refusal_->setAlignment(Qt::AlignCenter);
        layout()->addWidget(refusal_);
    }
    refusal_->setText(text);
    refusal_->show();
}

bool WebEngineView::mayNavigate(const QUrl& url, bool mainFrame) {
    auto text = refusal(url);
    if (!text)
        return true;
    // A frame stays empty; its page stays.
    if (!mainFrame)
        return false;
    // Shown once the engine has dropped the navigation, outside its call. The page asked for
    // stays the one a reload loads.
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(*text)] {
            const bool loading = timeout_.isActive();
            showNote(text);
            if (loading)
                emit loadFinished(false);
        },
        Qt::QueuedConnection);
    return false;
}

void WebEngineView::reload() {
    if (!view_) {
        QMetaObject::invokeMethod(
            this, [this] { emit loadFinished(false); }, Qt::QueuedConnection);
        return;
    }
    // Behind the note the view holds what went elsewhere, or nothing: the page asked for is
    // loaded again, checked like the first time.
    if (refused_) {
        load(url_);
        return;
    }
    timeout_.start(std::chrono::milliseconds(defaultTimeout));
    engine_->reload(view_);
}

void WebEngineView::finished(bool ok) {
    if (!timeout_.isActive())
        return; // already reported as timed out
    timeout_.stop();
    if (ok && refused_ && !refusedSinceLoad_) {
        refused_ = false;
        refusal_->hide();
        view_->show();
    }
    emit loadFinished(ok);
}
