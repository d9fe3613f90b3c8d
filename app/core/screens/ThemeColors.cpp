/*
 * Turns the theme's named colours into Qt colours and builds the application palette, button
 * colours and a dialog style sheet from them. Functions without an appearance argument follow the
 * current appearance, while the others follow the one they are given. Where text sits on a
 * coloured fill, titleColorOn() chooses its colour by comparing contrast ratios, and both the
 * palette and the style sheet rely on that choice.
 */
#include "app/core/screens/ThemeColors.h"

#include <QWidget>

namespace ThemeColors {

QColor toQColor(const RGBAColor& c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

double contrastRatio(const QColor& a, const QColor& b) {
    // Alpha is dropped here, so a translucent colour is measured as if it were opaque.
    auto rgb = [](const QColor& c) {
        return RGBAColor{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                         static_cast<std::uint8_t>(c.blue())};
    };
    return rgb(a).contrastRatio(rgb(b));
}

QColor color(themeColorName name) {
    return toQColor(ThemePalette::shared().color(name));
}

QColor color(themeColorName name, ThemePalette::Appearance appearance) {
    return toQColor(ThemePalette::shared().color(name, appearance));
}

std::optional<QColor> namedColor(std::string_view name) {
    if (auto found = ThemePalette::shared().color(name))
        return toQColor(*found);
    return std::nullopt;
}

QPalette applicationPalette(ThemePalette::Appearance appearance) {
    // Every theme colour below goes through the requested appearance, so the palette does not
    // depend on which one is current.
    auto c = [appearance](themeColorName name) { return color(name, appearance); };
    const QColor surface = c(themeColorName::Surface);
    const QColor text = c(themeColorName::OnBackground);
    const QColor card = c(themeColorName::Card);
    const QColor gray = c(themeColorName::Gray);
    QPalette palette;
    // Both groups get the same colours, so a window keeps its look when it loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, surface);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, card);
        palette.setColor(group, QPalette::AlternateBase, c(themeColorName::CardTint));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, card);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, c(themeColorName::Secondary));
        // ThemeStyle also draws check marks and radio dots in this colour on Highlight, so the
        // choice made here decides how well they show.
        palette.setColor(group, QPalette::HighlightedText,
                         titleColorOn(c(themeColorName::Secondary), appearance));
        palette.setColor(group, QPalette::Link, c(themeColorName::Link));
        palette.setColor(group, QPalette::PlaceholderText, gray);
        palette.setColor(group, QPalette::ToolTipBase, card);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::BrightText, c(themeColorName::Error));
        palette.setColor(group, QPalette::Light, c(themeColorName::CardTint));
        palette.setColor(group, QPalette::Midlight, c(themeColorName::CardTint));
        palette.setColor(group, QPalette::Mid, gray);
        palette.setColor(group, QPalette::Dark, gray);
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, surface);
    palette.setColor(QPalette::Disabled, QPalette::Base, card);
    palette.setColor(QPalette::Disabled, QPalette::Button, c(themeColorName::CardTint));
    // Mid is included because ThemeStyle takes an unmarked indicator's outline from it.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Mid})
        palette.setColor(QPalette::Disabled, role, gray);
    // ThemeStyle fills a marked but disabled check box or radio button with this.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c(themeColorName::SecondaryDisabled));
    return palette;
}

QColor primaryButtonFill() {
    return color(ThemePalette::currentAppearance() == ThemePalette::Appearance::Dark
                     ? themeColorName::Secondary
                     : themeColorName::Primary);
}

QColor titleColorOn(const QColor& fill) {
    return titleColorOn(fill, ThemePalette::currentAppearance());
}

QColor titleColorOn(const QColor& fill, ThemePalette::Appearance appearance) {
    const QColor surface = color(themeColorName::Surface, appearance);
    const QColor text = color(themeColorName::OnBackground, appearance);
    // With a ratio of 4.8 to Surface and 3.9 to OnBackground, Surface is taken; a tie also goes to
    // Surface.
    return contrastRatio(fill, surface) >= contrastRatio(fill, text) ? surface : text;
}

QColor disabledButtonFill(const QColor& enabledFill) {
    const QColor tint = color(themeColorName::CardTint);
    // rgb() leaves alpha out, so a fill that differs from the tint only in alpha still counts as
    // the tint and gets Card.
    return enabledFill.rgb() == tint.rgb() ? color(themeColorName::Card) : tint;
}

QColor disabledButtonTitle() {
    return color(themeColorName::Gray);
}

// The colours are written into the text as they are now. After a change of appearance the sheet
// has to be built and set again, or the buttons keep the old colours.
QString dialogButtonStyleSheet() {
    const QColor accent = color(themeColorName::Secondary);
    QColor border = color(themeColorName::Gray);
    // Needs the HexArgb form below, since plain name() would drop the alpha; 0.45 becomes the
    // leading 73 in #73rrggbb.
    border.setAlphaF(0.45);
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
               " padding: 5px 16px; min-height: 18px; }"
               "QPushButton:pressed { background: %3; }"
               "QPushButton:focus { border-color: %4; }"
               "QPushButton:default { background: %4; color: %5; border-color: %4; }"
               "QPushButton:default:pressed { background: %6; }"
               "QPushButton:disabled { background: %7; color: %8; border-color: %3; }")
        .arg(color(themeColorName::Card).name(), color(themeColorName::OnBackground).name(),
             border.name(QColor::HexArgb), accent.name(), titleColorOn(accent).name(),
             accent.darker(115).name(), color(themeColorName::CardTint).name(),
             disabledButtonTitle().name());
}

// Changes a copy of the widget's palette and sets it back. The disabled group is left as it was,
// so a disabled widget keeps its disabled colour. A colour set this way takes precedence over the
// application palette, so a later change of appearance does not update it; callers have to set it
// again.
void setWidgetColor(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, color);
    widget.setPalette(palette);
}

} // namespace ThemeColors
