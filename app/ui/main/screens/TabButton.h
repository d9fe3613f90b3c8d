#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

class QFrame;
class QLabel;
class QPainter;

// A button of the main window's tab bar: its leading image and title from the leading edge, its
// own colours and image when selected, and a red count badge (a 22 × 22 circle, vertically
// centred, its trailing edge 10 points inside the button's; wider for a count that does not fit)
// while the count is 1 or more; the title is elided before the badge. Colours set while selected
// show at the next change of `selected`. Compact, it shows its image alone, centred, with a
// smaller badge at its top trailing corner (the image below it when the count is too wide to
// leave the image free) and the title as its tool tip.
class TabButton : public QPushButton {
    Q_OBJECT
public:
    explicit TabButton(QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    void setSelected(bool selected);

    QColor titleColor = Qt::transparent;
    QColor backgroundColor = Qt::transparent;
    QColor selectedTitleColor = Qt::transparent;
    QColor selectedBackgroundColor = Qt::transparent;

    QIcon leadingImage() const { return leadingImage_; }
    void setLeadingImage(const QIcon& image);
    QIcon selectedLeadingImage() const { return selectedLeadingImage_; }
    void setSelectedLeadingImage(const QIcon& image);

    bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    int count() const { return count_; }
    void setCount(int count);

    // The badge, while there is one (tests look at it).
    QFrame* badgeBox() const { return badgeBox_; }
    QLabel* badgeLabel() const { return badgeLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sizeBadge();
    void placeBadge();
    void paintFocus(QPainter& painter) const;

    bool selected_ = false;
    bool compact_ = false;
    QIcon leadingImage_;
    QIcon selectedLeadingImage_;
    int count_ = 0;
    QColor shownBackground_ = Qt::transparent;
    QFrame* badgeBox_ = nullptr;
    QLabel* badgeLabel_ = nullptr;
};
