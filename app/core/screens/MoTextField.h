/*
 * A line edit with two optional colours that take effect differently: the caret colour is read at
 * each paint, while the placeholder colour goes into the palette when it is set.
 */
#pragma once

#include <QColor>
#include <QLineEdit>

#include <optional>

// The application's text field: an optional caret colour and placeholder colour.
class MoTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit MoTextField(QWidget* parent = nullptr);

    std::optional<QColor> cursorColor() const { return cursorColor_; }
    void setCursorColor(std::optional<QColor> color);
    std::optional<QColor> placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(std::optional<QColor> color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Empty until a colour is first set, and until then QLineEdit draws its own caret.
    std::optional<QColor> cursorColor_;
    std::optional<QColor> placeholderTextColor_;
};
