/*
 * Draws catalogued SVG images for Qt: a name is looked up in ImageCatalog, QSvgRenderer reads the
 * file, and render() fits the drawing into the room given. The pixmap functions read the file on
 * each call and draw it once at a fixed size, while an icon keeps its renderer and draws again for
 * each size. A name that is not found gives a null result.
 */
#include "app/core/screens/Images.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace Images {

namespace {

// Scales to fit and centres: a 24x12 image in 48x48 bounds becomes 48x24, starting 12 down. An
// image without a size of its own fills the bounds.
void render(QSvgRenderer& renderer, QPainter& painter, QRectF bounds) {
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = bounds.size();
    const QSizeF fitted = natural.scaled(bounds.size(), Qt::KeepAspectRatio);
    const QPointF origin(bounds.x() + (bounds.width() - fitted.width()) / 2,
                         bounds.y() + (bounds.height() - fitted.height()) / 2);
    renderer.render(&painter, QRectF(origin, fitted));
}

// Draws the SVG afresh at every size it is asked for.
class SvgIconEngine final : public QIconEngine {
public:
    // `file_` is declared before `renderer_` and so is initialised first; swapping the two members
    // would have the renderer read an unset path.
    explicit SvgIconEngine(QString file) : file_(std::move(file)), renderer_(file_) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (renderer_.isValid())
            render(renderer_, *painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return result;
    }
    // A QSvgRenderer cannot be copied, so the clone reads the file again.
    QIconEngine* clone() const override { return new SvgIconEngine(file_); }

private:
    QString file_;
    QSvgRenderer renderer_;
};

} // namespace

QPixmap pixmap(const NamedImage& image, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer(QString::fromStdString(image.path.string()));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // A size of 20x20 at ratio 2 makes 40x40 device pixels. The ratio set on the pixmap keeps the
    // painter in logical units, so the bounds passed to render() stay 20x20.
    QPixmap result(size * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    render(renderer, painter, QRectF(QPointF(), QSizeF(size)));
    return result;
}

QPixmap pixmap(std::string_view name, QSize size, qreal devicePixelRatio) {
    if (auto image = ImageCatalog::imageNamed(name))
        return pixmap(*image, size, devicePixelRatio);
    return {};
}

QPixmap transformedPixmap(const std::any& transformed, QSize size, qreal devicePixelRatio) {
    // The pointer form of any_cast gives null, not an exception, when the value is empty or of
    // another type.
    if (const auto* image = std::any_cast<NamedImage>(&transformed))
        return pixmap(*image, size, devicePixelRatio);
    return {};
}

QIcon icon(std::string_view name) {
    if (auto image = ImageCatalog::imageNamed(name))
        return QIcon(new SvgIconEngine(QString::fromStdString(image->path.string())));
    return {};
}

QPixmap tintedPixmap(std::string_view name, QSize size, const QColor& color,
                     qreal devicePixelRatio) {
    QPixmap result = pixmap(name, size, devicePixelRatio);
    if (result.isNull())
        return result;
    QPainter painter(&result);
    // SourceIn takes the colour from the fill and multiplies its alpha by the alpha already there,
    // so the image's smooth edges survive and the space around it stays clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(size)), color);
    return result;
}

} // namespace Images
