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

// The application palette of an appearance: windows on "Surface", text in "OnBackground",
// buttons and lists on "Card", selection and links in "Secondary" and "Link".
QPalette applicationPalette(ThemePalette::Appearance appearance);

// Gives `widget` its own colour for `role`, active and inactive alike.
void setWidgetColor(QWidget& widget, QPalette::ColorRole role, const QColor& color);

} // namespace ThemeColors
