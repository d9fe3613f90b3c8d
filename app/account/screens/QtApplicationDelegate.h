#pragma once

#include "app/account/AppDelegate.h"

#include <QObject>

#include <memory>

// Hands Qt's application-state changes to the application delegate (becoming active, resigning
// active). Lives as long as the event loop runs.
class QtApplicationDelegate : public QObject {
    Q_OBJECT
public:
    explicit QtApplicationDelegate(std::shared_ptr<AppDelegate> delegate,
                                   QObject* parent = nullptr);

private:
    std::shared_ptr<AppDelegate> delegate_;
};
