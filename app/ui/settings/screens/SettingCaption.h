#pragma once

#include "app/core/themeColorName.h"

class QLabel;

// Shows a setting's caption in the colour its model gives it. "SecondaryDisabled" marks the
// setting as not in effect (auto-connect off, the protocol chosen automatically): the caption is
// disabled too, so assistive tools read it as such, and it keeps that colour while disabled.
// Answers whether the setting is in effect: its control is enabled exactly then.
bool showSettingCaption(QLabel& caption, themeColorName color);
