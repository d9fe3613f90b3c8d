#pragma once

#include "app/core/AlertContent.h"

#include <string>

// An editable text field below an alert's texts. The alert shows it with the placeholder and
// size given; `stringValue` follows what the user types, so a handler reads the text as it was
// when the button was pressed. Main thread only.
class TextFieldAccessory final : public AlertAccessory {
public:
    TextFieldAccessory(std::string placeholder, int width, int height)
        : placeholder(std::move(placeholder)), width(width), height(height) {}

    const std::string placeholder;
    const int width;
    const int height;
    std::string stringValue;
};
