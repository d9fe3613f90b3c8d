#pragma once

#include "app/core/AppMainTab.h"

#include <QWidget>

class QLabel;

// What a page slot of the main window shows until its page is put there: the tab's image and
// name, faint, in the middle.
class EmptyPage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPage(AppMainTab tab, QWidget* parent = nullptr);

    AppMainTab tab() const { return tab_; }

private:
    void applyTheme();

    AppMainTab tab_;
    QLabel* image_;
    QLabel* title_;
};
