#pragma once

#include "app/account/AppDelegate.h"

#include <QObject>

#include <memory>

class QWidget;

// Connects the application delegate to Qt: activation changes, and closing the first window as
// a request to quit (which may ask first). Tells when the first window has painted for the first
// time. Lives as long as the event loop runs.
class QtApplicationDelegate : public QObject {
    Q_OBJECT
public:
    QtApplicationDelegate(std::shared_ptr<AppDelegate> delegate, QWidget* firstWindow,
                          QObject* parent = nullptr);

signals:
    void firstWindowShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<AppDelegate> delegate_;
    QWidget* firstWindow_;
    bool painted_ = false;
};
