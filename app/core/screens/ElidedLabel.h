#pragma once

#include <QLabel>

class QHelpEvent;

// A one-line label for a name from outside (a location from the service), shown as plain text: a
// name wider than the label's room ends with "…", and the whole name shows as the label's
// tooltip. text() is always the whole name. Its smallest width is the ellipsis', so a layout may
// give it less than the name needs. A label set to wrap its words is drawn as any label.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as drawn: the whole name, or its start and "…".
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

    // Shows `name` whole as the tooltip of its cut form drawn in `box` (in `widget`'s
    // coordinates), for the pointer of `event`: below the pointer and starting at the box's left
    // edge, so that it stands over the name wherever the pointer rests on it, and goes when the
    // pointer leaves `over`.
    static void showWholeName(const QHelpEvent& event, QWidget& widget, const QRect& box,
                              const QRect& over, const QString& name);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the text goes: inside the frame and the margin.
    QRect textRect() const;
};
