#include "app/ui/main/screens/TabButton.h"

#include "app/core/screens/PlainText.h"
#include "app/core/screens/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {
constexpr int badgeSize = 22;
// Compact, the badge is smaller, so that the image fits below a count too wide to sit beside it.
constexpr int compactBadgeSize = 15;
constexpr int badgeTrailingInset = 10;
// Room enough for the longest title beside a five-digit count.
constexpr int badgeGap = 6;
constexpr int badgePadding = 4; // either side of a count wider than the circle
constexpr int contentInset = 16;
constexpr int iconGap = 10;
} // namespace

TabButton::TabButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void TabButton::setSelected(bool selected) {
    selected_ = selected;
    QFont font = this->font();
    font.setPointSize(12);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    setFont(font);
    ThemeColors::setWidgetColor(*this, QPalette::ButtonText,
                                selected ? selectedTitleColor : titleColor);
    shownBackground_ = selected ? selectedBackgroundColor : backgroundColor;
    setIcon(selected ? selectedLeadingImage_ : leadingImage_);
    update();
}

void TabButton::setLeadingImage(const QIcon& image) {
    leadingImage_ = image;
    if (!selected_)
        setIcon(image);
}

void TabButton::setSelectedLeadingImage(const QIcon& image) {
    selectedLeadingImage_ = image;
    if (selected_)
        setIcon(image);
}

void TabButton::setCompact(bool compact) {
    compact_ = compact;
    setToolTip(compact ? text() : QString());
    sizeBadge();
    update();
}

void TabButton::setCount(int count) {
    count_ = count;
    if (count < 1) {
        delete badgeBox_; // and its label
        badgeBox_ = nullptr;
        badgeLabel_ = nullptr;
        return;
    }
    if (!badgeBox_) {
        badgeBox_ = new QFrame(this);
        badgeBox_->setObjectName(QStringLiteral("badgeBox"));
        badgeBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badgeLabel_ = PlainText::label(badgeBox_);
        badgeLabel_->setObjectName(QStringLiteral("badgeLabel"));
        badgeLabel_->setAlignment(Qt::AlignCenter);
        badgeLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto* layout = new QHBoxLayout(badgeBox_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(badgeLabel_, 0, Qt::AlignCenter);
        badgeBox_->show();
    }
    badgeLabel_->setText(QString::number(count));
    sizeBadge();
}

void TabButton::sizeBadge() {
    if (!badgeBox_)
        return;
    const int size = compact_ ? compactBadgeSize : badgeSize;
    // The system's pure red, deepened just enough for its small white count to read (5.2:1;
    // 4.0:1 on full red), and still standing out 3:1 from either appearance's tab bar.
    badgeBox_->setStyleSheet(
        QStringLiteral(
            "#badgeBox { background: rgb(220, 0, 0); border-radius: %1px; border: none; }")
            .arg(size / 2));
    QFont font = badgeLabel_->font();
    font.setPixelSize(compact_ ? 9 : 11);
    badgeLabel_->setFont(font);
    // A circle for one or two digits; wider counts stretch it into a pill, never clipped.
    const int textWidth = badgeLabel_->fontMetrics().horizontalAdvance(badgeLabel_->text());
    badgeBox_->setFixedSize(std::max(size, textWidth + 2 * badgePadding), size);
    placeBadge();
}

void TabButton::placeBadge() {
    if (!badgeBox_)
        return;
    if (compact_) {
        const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - 2 - badgeBox_->width();
        badgeBox_->move(x, 0);
        update();
        return;
    }
    const int x = layoutDirection() == Qt::RightToLeft
                      ? badgeTrailingInset
                      : width() - badgeTrailingInset - badgeBox_->width();
    badgeBox_->move(x, (height() - badgeSize) / 2);
}

void TabButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeBadge();
}

void TabButton::paintEvent(QPaintEvent*) {
    // The leading image and the title from the leading edge, the title elided before the badge.
    QPainter painter(this);
    if (shownBackground_.alpha() > 0)
        painter.fillRect(rect(), shownBackground_);
    if (compact_) {
        QRect iconRect(QPoint(), iconSize());
        iconRect.moveCenter(rect().center());
        // A count too wide to sit at the image's corner goes above it, the image made smaller
        // where the room below the count asks for it.
        if (badgeBox_ && badgeBox_->geometry().intersects(iconRect)) {
            const QRect below = rect().adjusted(0, badgeBox_->geometry().bottom() + 1, 0, 0);
            const int side = std::min(iconRect.height(), below.height());
            iconRect = QRect(0, 0, side, side);
            iconRect.moveCenter(below.center());
        }
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        paintFocus(painter);
        return;
    }
    QRect content = rect().adjusted(contentInset, 0, -contentInset, 0);
    if (badgeBox_)
        content.setWidth(content.width() - badgeBox_->width() - badgeGap + contentInset -
                         badgeTrailingInset);
    const QRect visual = QStyle::visualRect(layoutDirection(), rect(), content);
    QRect textRect = visual;
    if (!icon().isNull()) {
        QRect iconRect(QPoint(), iconSize());
        iconRect.moveTop(visual.top() + (visual.height() - iconRect.height()) / 2);
        iconRect.moveLeft(layoutDirection() == Qt::RightToLeft
                              ? visual.right() - iconRect.width() + 1
                              : visual.left());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        const int used = iconRect.width() + iconGap;
        if (layoutDirection() == Qt::RightToLeft)
            textRect.setRight(textRect.right() - used);
        else
            textRect.setLeft(textRect.left() + used);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    const QString title =
        fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, textRect.width()));
    painter.drawText(textRect, int(Qt::AlignVCenter | Qt::AlignLeading), title);
    paintFocus(painter);
}

void TabButton::paintFocus(QPainter& painter) const {
    if (!hasFocus() || focusPolicy() == Qt::NoFocus)
        return;
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}
