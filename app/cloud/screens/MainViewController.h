#pragma once

#include <QWidget>

// The about page of the main window: the application's full version ("3.2.1-BETA412") and a
// button that reports "app_submit_feedback" and opens the feedback page in the browser.
class MainViewController : public QWidget {
    Q_OBJECT
public:
    explicit MainViewController(QWidget* parent = nullptr);

    const QString& versionString() const { return versionString_; }
    void submitFeedback();

private:
    const QString versionString_;
};
