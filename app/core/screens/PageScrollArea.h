#pragma once

#include <QScrollArea>

// A page's scroll area: frameless, resizing its page to the room it has, taking no keyboard focus
// itself, and transparent, so the window's surface shows behind the page.
class PageScrollArea : public QScrollArea {
public:
    explicit PageScrollArea(const QString& objectName, QWidget* parent = nullptr);
};
