/*
 * Forwards Qt's application state to the delegate: only ApplicationActive counts as becoming
 * active, so moving between two other states, such as inactive and hidden, reports resigning
 * again.
 */
#include "app/account/screens/QtApplicationDelegate.h"

#include <QGuiApplication>

QtApplicationDelegate::QtApplicationDelegate(std::shared_ptr<AppDelegate> delegate, QObject* parent)
    : QObject(parent), delegate_(std::move(delegate)) {
    // qGuiApp must already exist here, so construct this after the application object.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    delegate_->applicationWillBecomeActive();
                else
                    delegate_->applicationDidResignActive();
            });
}
