#pragma once

#include <QWidget>

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

// The rows of the notifications page, one under another, placed by the column itself: each
// row's height for the column's width is asked once and kept (asked again when the width changes
// or the row's own layout changes), and so is where each row starts. Placing rows at the end,
// finding the rows in a band of the column and scrolling it cost what those rows cost, however
// many rows lie above. Its height is that of its rows; its narrowest width their narrowest.
class NotificationColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 8;
    static constexpr int trailingMargin = 6;

    explicit NotificationColumn(QWidget* parent = nullptr);

    const std::vector<QWidget*>& rows() const { return rows_; }
    // Places these rows, in this order, and only these: a row left out stays a child, unplaced,
    // for its owner to delete.
    void setRows(std::vector<QWidget*> rows);
    // Places more rows after the last.
    void append(const std::vector<QWidget*>& rows);
    // The indexes [first, last) of the rows that reach into the band of the column from `top` to
    // `bottom` (bottom excluded).
    std::pair<std::size_t, std::size_t> rowsWithin(int top, int bottom) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth() const;
    int measured(QWidget* row) const;
    // Takes in rows from `from` on: measured, and watched for changes of their layout.
    void adopt(std::size_t from);
    // Places the rows from `from` on after the heights kept, and sets the column's height.
    void place(std::size_t from);
    // Measures every row again at the current width.
    void remeasure();
    // Measures again the rows whose layout changed.
    void remeasureChanged();

    std::vector<QWidget*> rows_;
    std::vector<int> heights_;
    std::vector<int> tops_;
    std::unordered_map<const QWidget*, std::size_t> indexes_;
    std::vector<const QWidget*> changed_;
    int measuredWidth_ = -1;
    int leastWidth_ = 0;
};
