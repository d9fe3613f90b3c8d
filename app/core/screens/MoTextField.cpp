/*
 * Draws a coloured caret in two parts: a proxy style reports a caret width of 0, which hides the
 * one QLineEdit draws, and paintEvent then fills a thin line in the chosen colour over the
 * finished field. This line is drawn at every paint while the field can be typed in, so it does
 * not blink.
 */
#include "app/core/screens/MoTextField.h"

#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/ThemeStyle.h"

#include <QPainter>
#include <QProxyStyle>

namespace {

// The platform style without its own caret, so the field draws one in its colour.
class CaretlessStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

MoTextField::MoTextField(QWidget* parent) : QLineEdit(parent) {}

void MoTextField::setCursorColor(std::optional<QColor> color) {
    cursorColor_ = color;
    // Changing from one colour to another keeps the style already in place and only repaints.
    if (color && !dynamic_cast<CaretlessStyle*>(style())) {
        auto* caretless = new CaretlessStyle(ThemeStyle::createApplicationStyle());
        // A widget does not own the style set on it, so the field is made its parent; the proxy in
        // turn owns the base style it was given.
        caretless->setParent(this);
        setStyle(caretless);
    }
    update();
}

void MoTextField::setPlaceholderTextColor(std::optional<QColor> color) {
    placeholderTextColor_ = color;
    if (!color)
        return;
    ThemeColors::setWidgetColor(*this, QPalette::PlaceholderText, *color);
}

void MoTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!cursorColor_ || !hasFocus() || hasSelectedText() || isReadOnly())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    // cursorRect() is wider than the caret, so the line goes in its middle column: a left of 10
    // and a width of 9 give x = 14.
    painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), *cursorColor_);
}
