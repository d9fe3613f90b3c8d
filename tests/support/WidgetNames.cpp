/*
 * Gives widgets readable names for messages and decides which of them count.
 */
#include "tests/support/WidgetNames.h"

#include <QWidget>

namespace testsupport {

std::string widgetName(const QWidget& widget) {
    QString name = widget.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget.metaObject()->className());
    // The walk stops at the window, so a window's own name is never used as the prefix.
    for (const QWidget* parent = widget.parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget())
        if (!parent->objectName().isEmpty()) {
            name = parent->objectName() + QLatin1Char('/') + name;
            break;
        }
    return name.toStdString();
}

// isVisibleTo asks whether the widget would show if root did, so root need not be on screen.
bool judgedWithin(const QWidget& widget, const QWidget& root) {
    return !widget.isWindow() && (&widget == &root || widget.isVisibleTo(&root)) &&
           !widget.objectName().startsWith(QLatin1String("qt_")) && !widget.size().isEmpty();
}

} // namespace testsupport
