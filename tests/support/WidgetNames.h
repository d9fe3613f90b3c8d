#pragma once

#include <string>

class QWidget;

namespace testsupport {

// How the screen checks name a widget: its object name (else its class), after the object name
// of its nearest named parent in the same window ("card/titleLabel").
std::string widgetName(const QWidget& widget);

// Whether the screen checks judge `widget` in `root`: shown in it (or `root` itself), not a
// window of its own, not one of Qt's inner widgets (named "qt_*"), and not empty.
bool judgedWithin(const QWidget& widget, const QWidget& root);

} // namespace testsupport
