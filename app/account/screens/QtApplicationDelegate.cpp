#include "app/account/screens/QtApplicationDelegate.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>

QtApplicationDelegate::QtApplicationDelegate(std::shared_ptr<AppDelegate> delegate,
                                             QWidget* firstWindow, QObject* parent)
    : QObject(parent), delegate_(std::move(delegate)), firstWindow_(firstWindow) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    delegate_->applicationWillBecomeActive();
                else
                    delegate_->applicationDidResignActive();
            });
    if (firstWindow_)
        firstWindow_->installEventFilter(this);
}

bool QtApplicationDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == firstWindow_ && event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        emit firstWindowShown();
    }
    if (watched == firstWindow_ && event->type() == QEvent::Close) {
        event->ignore();
        delegate_->requestTermination();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
