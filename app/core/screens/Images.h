#pragma once

#include "app/core/ImageCatalog.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <any>
#include <string_view>

// The bundle's SVG images drawn for Qt. An image that is missing or unreadable draws as an empty
// (null) pixmap or icon.
namespace Images {

// The image drawn at `size` logical pixels for a device pixel ratio, keeping its aspect ratio
// and centred.
QPixmap pixmap(const NamedImage& image, QSize size, qreal devicePixelRatio = 1.0);
// The image of that name; the NamedImage a value transformer gave (an empty any draws null).
QPixmap pixmap(std::string_view name, QSize size, qreal devicePixelRatio = 1.0);
QPixmap transformedPixmap(const std::any& transformed, QSize size, qreal devicePixelRatio = 1.0);
// A scalable icon of the image.
QIcon icon(std::string_view name);
// The image's shape filled with one colour (for single-colour symbols drawn in a theme colour).
QPixmap tintedPixmap(std::string_view name, QSize size, const QColor& color,
                     qreal devicePixelRatio = 1.0);

} // namespace Images
