/*
 * Centres text by halving the spare height: a rectangle at y 10 with height 20 and text height 14
 * becomes y 13 with height 14.
 */
#include "app/ui/main/TextLayout.h"

LayoutRect verticallyCentredTextRect(LayoutRect drawingRect, double textHeight) {
    const double spare = drawingRect.height - textHeight;
    if (spare > 0) {
        drawingRect.y += spare / 2;
        drawingRect.height = textHeight;
    }
    return drawingRect;
}
