#pragma once

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace testsupport {

// One run of text a widget draws: its box (from the pen position by its advance, ascent and
// descent) in the widget's own coordinates, and the text.
struct DrawnText {
    QRect box;
    QString text;
};

// The text `widget` itself draws (not its children's), as its paint event draws it now: each run
// of visible characters, wherever the widget's code or its style puts it (a label's text, a
// button's title, a field's text or placeholder, a list's rows). Empty for a widget that draws
// no text.
std::vector<DrawnText> drawnText(const QWidget& widget);

} // namespace testsupport
