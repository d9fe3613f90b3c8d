#pragma once

#include "app/core/ThemePalette.h"

#include <QColor>
#include <QPalette>

#include <optional>
#include <string_view>

class QWidget;

// The theme's colours as Qt colours, in the application's current appearance.
namespace ThemeColors {

QColor color(themeColorName name);
QColor color(themeColorName name, ThemePalette::Appearance appearance);
// A colour of the theme file by name; nothing when there is none.
std::optional<QColor> namedColor(std::string_view name);
QColor toQColor(const RGBAColor& color);
// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// The application palette of an appearance: windows on "Surface", text in "OnBackground",
// buttons and lists on "Card", selection and links in "Secondary" and "Link"; disabled buttons on
// "CardTint", disabled text in "Gray".
QPalette applicationPalette(ThemePalette::Appearance appearance);

// The fill of the button of a screen's main action: the theme's "Primary" in the light
// appearance; in the dark one, where "Primary" is near white and would glare, the accent
// "Secondary".
QColor primaryButtonFill();
// The text colour that reads best on `fill`: the theme's "Surface" or "OnBackground" (of the
// current appearance, or of `appearance`), whichever stands out more from it.
QColor titleColorOn(const QColor& fill);
QColor titleColorOn(const QColor& fill, ThemePalette::Appearance appearance);

// A disabled button: filled with the theme's "CardTint" ("Card" where the enabled fill is
// CardTint itself), so it looks unlike the enabled one, and titled in "Gray", which reads on
// either by 4.5:1.
QColor disabledButtonFill(const QColor& enabledFill);
QColor disabledButtonTitle();

// The style sheet of a dialog's push buttons in the current appearance: on "Card" with a thin
// "Gray" border, the default button filled with the accent "Secondary" and titled in the text
// colour that reads on it; the focused one outlined in the accent; a disabled one as
// disabledButtonFill says.
QString dialogButtonStyleSheet();

// Gives `widget` its own colour for `role`, active and inactive alike.
void setWidgetColor(QWidget& widget, QPalette::ColorRole role, const QColor& color);

} // namespace ThemeColors
