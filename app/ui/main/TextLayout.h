#pragma once

// A rectangle in a view's coordinates.
struct LayoutRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// Where a single-line text of `textHeight` is drawn inside `drawingRect`: moved down by half the
// spare height and given the text's height when there is spare height; unchanged otherwise.
LayoutRect verticallyCentredTextRect(LayoutRect drawingRect, double textHeight);
