#include "app/cloud/screens/PlaceholderTextView.h"

#include <QEvent>

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PlaceholderTextView::setPlaceholder(const QString& text, const QColor& color) {
    placeholderColor_ = color;
    applyPlaceholderColor();
    setPlaceholderText(text);
}

void PlaceholderTextView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A style sheet gives the view its palette when it is polished.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyPlaceholderColor();
}

void PlaceholderTextView::applyPlaceholderColor() {
    if (!placeholderColor_.isValid())
        return;
    QPalette palette = this->palette();
    bool differs = false;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        differs = differs || palette.color(group, QPalette::PlaceholderText) != placeholderColor_;
    if (!differs)
        return; // the palette change that setting it sends ends here
    palette.setColor(QPalette::PlaceholderText, placeholderColor_);
    setPalette(palette);
}
