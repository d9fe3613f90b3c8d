#pragma once

#include <QScrollArea>

// A page's scroll area: frameless, resizing its page to the room it has, taking no keyboard focus
// itself, and transparent, so the window's surface shows behind the page.
class PageScrollArea : public QScrollArea {
public:
    explicit PageScrollArea(const QString& objectName, QWidget* parent = nullptr);

    // Where it scrolls only up and down, at least as wide as its page at its narrowest with the
    // vertical scroll bar beside it, whether the bar shows or not: a page never lies cut at its
    // side.
    QSize minimumSizeHint() const override;
};
