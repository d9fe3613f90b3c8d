#pragma once

#include <QWidget>

// The profile page's scroll content: laid out from the top edge down, so the page starts at the
// top however tall the window is (Qt's coordinates already run downwards).
class FlippedView : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr bool isFlipped = true;
};
