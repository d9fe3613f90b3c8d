#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// What a scroll area scrolls: its content at the holder's size, which the scroll area makes the
// room it has, or the least size the content needs where that room is too little. `leastSize`
// tells that size for the width the holder has. Without a layout of its own the holder asks the
// scroll area for that size alone: a layout holding text that wraps would ask for the height it
// would like, and content that can shrink to the room would scroll.
class ScrolledContent final : public QWidget {
public:
    using LeastSize = std::function<QSize(const QWidget& content, int width)>;

    ScrolledContent(QWidget* content, LeastSize leastSize);

    // The content's smallest size as a layout gives it.
    static QSize smallestSize(const QWidget& content, int width);

    // Asks for the least size again: it changed otherwise than through a layout.
    void refit();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> content_;
    LeastSize leastSize_;
};
