#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

#include <optional>

// The application's button: an image that changes while the pointer is over it (once hover
// tracking is installed by setting `hoverable`), an optional title colour (centred title),
// background colour and corner radius, and an optional pointing-hand cursor. Keyboard focus shows
// as a ring in the accent colour. Disabled, a button with a background colour is drawn in the
// theme's disabled fill and title (ThemeColors::disabledButtonFill).
class MoButton : public QPushButton {
    Q_OBJECT
public:
    explicit MoButton(QWidget* parent = nullptr);

    // Initially true, without tracking. Setting true installs hover tracking when there is none;
    // setting false removes it.
    bool hoverable() const { return hoverable_; }
    void setHoverable(bool hoverable);
    // Tracking areas installed: 0 or 1.
    int hoverTrackingAreaCount() const { return trackingAreas_; }

    // When set, a press shows normalImage again before the click's action runs.
    bool revertOnClick = false;
    // Shown when the pointer leaves and enters (a null icon clears the image).
    QIcon normalImage;
    QIcon hoverImage;

    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    std::optional<QColor> titleColor() const { return titleColor_; }
    void setTitleColor(std::optional<QColor> color);
    // The title; keeps the title colour when one is set.
    void setTitle(const QString& title);
    bool pointingHandCursor() const { return pointingHandCursor_; }
    void setPointingHandCursor(bool on);
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<QColor> color);
    // The background colour, and the theme's text colour that reads best on it as the title's.
    void setFillColor(const QColor& fill);

    // A filled button keeps its title this far from each side of its fill.
    static constexpr int fillTitleInset = 14;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyleTitle();

    bool hoverable_ = true;
    int trackingAreas_ = 0;
    qreal cornerRadius_ = 0;
    std::optional<QColor> titleColor_;
    bool pointingHandCursor_ = false;
    std::optional<QColor> backgroundColor_;
};
