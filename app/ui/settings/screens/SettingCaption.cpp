/*
 * Colours a setting's caption and derives from that colour whether the setting is in effect.
 */
#include "app/ui/settings/screens/SettingCaption.h"

#include "app/core/screens/ThemeColors.h"

#include <QLabel>

bool showSettingCaption(QLabel& caption, themeColorName color) {
    const QColor shown = ThemeColors::color(color);
    QPalette palette = caption.palette();
    // A disabled label draws with the Disabled group, so all three need the colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, shown);
    caption.setPalette(palette);
    const bool inEffect = color != themeColorName::SecondaryDisabled;
    caption.setEnabled(inEffect);
    return inEffect;
}
