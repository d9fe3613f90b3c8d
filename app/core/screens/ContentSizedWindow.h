#pragma once

#include "app/core/ContentSize.h"

#include <QSize>

// A window whose content asks for its size (the first window: the sign-in form, the main
// screen, the update screen).
class ContentSizedWindow {
public:
    virtual ~ContentSizedWindow() = default;

    // The content at `wanted`, the window as large as the screen allows.
    virtual void applyContentSize(QSize wanted) = 0;

    // Gives the application's first window (the first of QtSheetHost's windows) this content
    // size: through applyContentSize when it is a ContentSizedWindow, else as its fixed size;
    // nothing without a window.
    static void setFirstWindowContentSize(ContentSize size);
};
