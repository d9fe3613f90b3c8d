#pragma once

#include <string>
#include <vector>

class QImage;
class QWidget;

namespace testsupport {

// What a user could not read in `root` as `image` shows it (`root.grab()`): a text of a label,
// button, pop-up or field that stands out from its background by less than 4.5:1 (3:1 for large
// text: 18 points, or 14 points bold), and the image of a picture label or of a button without
// a title by less than 3:1. The background is the colour most of the control shows (for a
// picture, most of its surroundings). A text is judged by its most distinct pixel where it draws
// its text, which is its colour wherever a stem is solid: what this finds is a colour the theme
// does not give (or gives too faint), and text over an image or a gradient. An image is judged by
// its pixel that stands out most. A check box's or radio button's indicator stands out from its
// surroundings by 3:1, and, chosen, its mark from the indicator's fill by 3:1 too; the settings'
// switch (`SettingsSwitch`) its track from its surroundings and its knob from the track by 3:1,
// on or off (a pending one is not judged). A scroll bar's handle stands out from its track by
// 3:1. A disabled push or tool button's title is judged as an enabled one's (its picture, faded
// on purpose, is not). Other disabled controls, hidden ones, Qt's own inner widgets (a line
// edit's clear button among them), snapshots taken for an animation (objects named "…Snapshot")
// and controls whose middle a layer drawn over its siblings on purpose covers are not judged.
// Each problem is one line naming the widget, both colours and the ratio.
std::vector<std::string> contrastProblems(const QWidget& root, const QImage& image);

} // namespace testsupport
