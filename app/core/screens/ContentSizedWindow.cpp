/*
 * Hands a content size to the first window of the shared sheet host, either through the window's
 * own sizing method or as a fixed size.
 */
#include "app/core/screens/ContentSizedWindow.h"

#include "app/core/screens/QtSheetHost.h"

#include <QWidget>

void ContentSizedWindow::setFirstWindowContentSize(ContentSize size) {
    const auto host = QtSheetHost::shared();
    if (!host || host->windows().empty())
        return;
    QWidget* window = host->window(host->windows().front());
    // A cast across from QWidget: it succeeds only for a window deriving from both classes, and
    // gives null for a null window.
    if (auto* sized = dynamic_cast<ContentSizedWindow*>(window))
        sized->applyContentSize(QSize(size.width, size.height));
    else if (window)
        window->setFixedSize(size.width, size.height);
}
