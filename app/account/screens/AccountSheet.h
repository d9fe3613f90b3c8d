#pragma once

#include <functional>

class QDialog;
class QWidget;

// Shows `content` as a sheet: a window-modal dialog on the window of `presenter`, without a
// resizable frame, on the theme's "Surface". It is attached to that window in the application's
// sheet host (so models can end it), runs `ended` with its response when it finishes, and
// deletes itself after. Every other way out (Escape, the window's close button) runs `cancel`,
// the content's own cancel path, which ends the sheet; without one the sheet just ends with 0.
// Main thread only.
QDialog* presentSheet(QWidget* presenter, QWidget* content, std::function<void(int)> ended = {},
                      std::function<void()> cancel = {});

// Ends the sheet that shows `content` with `response`; nothing when it is not in one.
void endSheetOf(QWidget* content, int response);
