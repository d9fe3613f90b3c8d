#include "app/cloud/screens/PlaceholderTextView.h"

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PlaceholderTextView::setPlaceholder(const QString& text, const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, color);
    setPalette(palette);
    setPlaceholderText(text);
}
