#pragma once

#include <QColor>
#include <QPlainTextEdit>

// A text view that shows a placeholder in its own colour while it is empty. The colour holds
// under a style sheet too, whose text colour would otherwise give the placeholder a
// half-transparent copy of itself.
class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    void setPlaceholder(const QString& text, const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPlaceholderColor();

    QColor placeholderColor_;
};
