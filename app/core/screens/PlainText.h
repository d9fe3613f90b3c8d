#pragma once

#include <QString>

class QCoreApplication;
class QFontMetrics;
class QLabel;
class QWidget;

// Text from outside (a server, a file, the user) is shown as it stands, never read as markup:
// a label that rendered it as rich text would load the images it names (a local file, a
// device that never ends) and follow its links. Screens make their labels here; a label that
// shows emphasis of our own sets Qt::RichText itself and escapes every outside piece.
namespace PlainText {

// A label that shows its text as plain text, now and after every later setText.
QLabel* label(QWidget* parent = nullptr);
QLabel* label(const QString& text, QWidget* parent = nullptr);

// Makes plain text the default of every label of the application: a label still on the
// automatic format when it is first polished (before it is first shown or laid out) becomes
// Qt::PlainText. Catches labels made outside `label()`, the ones of Qt's own dialogs too, and
// Qt's tooltip label: a tooltip shows its text as it stands, so tooltips are given plain text.
void installDefault(QCoreApplication& application);

// `text` broken into lines no wider than `width` in `metrics`, at spaces (each break takes the
// place of one); a word wider than a line (a link) is cut where it must, after a "/" when it can
// be. The text's own line breaks stay. Qt's tooltip label wraps only text that looks like markup:
// a long plain tooltip is one line, which Qt moves away from its place to keep it on the screen.
QString wrapped(const QString& text, const QFontMetrics& metrics, int width);

} // namespace PlainText
