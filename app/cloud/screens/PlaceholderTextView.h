#pragma once

#include <QColor>
#include <QPlainTextEdit>

// A text view that shows a placeholder in its own colour while it is empty.
class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    void setPlaceholder(const QString& text, const QColor& color);
};
