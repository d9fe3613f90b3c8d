#pragma once

class QWidget;

// Return and Enter press a focused push or tool button as Space does (down while the key is
// held, clicked when it is let go), in every window but dialogs: in an alert or a sheet Return
// belongs to its default button. The application's style gives every button this as it polishes
// it.
namespace ButtonKeys {

// Lets `widget` take Return and Enter for Space; nothing for widgets other than push and tool
// buttons. Installing twice installs once.
void install(QWidget& widget);
void remove(QWidget& widget);

} // namespace ButtonKeys
