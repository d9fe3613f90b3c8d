/*
 * Turns a plain Return or Enter on a push or tool button into a Space event sent to the same
 * button, so that Qt's own Space handling presses and clicks it. One filter object serves every
 * installed button and keeps no state: it looks at the key, the widget and its window anew for
 * each event, so a button later moved into a dialog follows the rule for dialogs.
 */
#include "app/core/screens/ButtonKeys.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace ButtonKeys {

namespace {

bool isButton(const QWidget& widget) {
    return qobject_cast<const QPushButton*>(&widget) || qobject_cast<const QToolButton*>(&widget);
}

// A button outside dialogs: in a dialog Return stays with the default button.
bool takesReturn(const QWidget& widget) {
    return isButton(widget) && !qobject_cast<const QDialog*>(widget.window());
}

class SpaceForReturn final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, so that one is masked out; Ctrl+Return
        // still passes through untouched.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            modifiers != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !takesReturn(*widget))
            return false;
        // Press and release are both translated, since a button clicks on release; the auto-repeat
        // flag is copied so that a held key does not click again and again.
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(widget, &space);
        // A key the button did not take goes on as Return, to the window.
        return space.isAccepted();
    }
};

SpaceForReturn& filter() {
    // Never deleted, so it outlives the buttons it is installed on, even those destroyed at exit.
    static SpaceForReturn* const shared = new SpaceForReturn;
    return *shared;
}

} // namespace

void install(QWidget& widget) {
    if (!isButton(widget))
        return;
    widget.removeEventFilter(&filter());
    widget.installEventFilter(&filter());
}

void remove(QWidget& widget) {
    widget.removeEventFilter(&filter());
}

} // namespace ButtonKeys
