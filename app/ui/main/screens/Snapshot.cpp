/*
 * Grabs a widget into an image, giving nothing for an empty widget or a failed grab.
 */
#include "app/ui/main/screens/Snapshot.h"

#include <QPixmap>
#include <QWidget>

std::optional<QImage> snapshotImage(QWidget& widget) {
    if (widget.size().isEmpty())
        return std::nullopt;
    const QImage image = widget.grab().toImage();
    if (image.isNull())
        return std::nullopt;
    return image;
}
