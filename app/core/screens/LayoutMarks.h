#pragma once

#include <QVariant>
#include <QWidget>

// A widget drawn over its siblings on purpose (a badge over an icon, an animation layer, a card
// that slides over a page) says so, so that layout checks do not count it as an overlap.
inline constexpr char overlapsSiblingsProperty[] = "velmoraOverlapsSiblings";

inline void markOverlapsSiblings(QWidget* widget) {
    widget->setProperty(overlapsSiblingsProperty, true);
}

inline bool overlapsSiblings(const QWidget& widget) {
    return widget.property(overlapsSiblingsProperty).toBool();
}
