#include "app/ui/main/screens/TabButton.h"

#include "app/ui/main/screens/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
constexpr int badgeSize = 22;
constexpr int badgeTrailingInset = 10;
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
        badgeBox_->setStyleSheet(QStringLiteral(
            "#badgeBox { background: rgb(255, 59, 48); border-radius: 11px; border: none; }"));
        badgeLabel_ = new QLabel(badgeBox_);
        badgeLabel_->setObjectName(QStringLiteral("badgeLabel"));
        badgeLabel_->setAlignment(Qt::AlignCenter);
        badgeLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        QFont font = badgeLabel_->font();
        font.setPixelSize(11);
        badgeLabel_->setFont(font);
        auto* layout = new QHBoxLayout(badgeBox_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(badgeLabel_, 0, Qt::AlignCenter);
        badgeBox_->show();
    }
    badgeLabel_->setText(QString::number(count));
    // A circle for one or two digits; wider counts stretch it into a pill, never clipped.
    const int textWidth = badgeLabel_->fontMetrics().horizontalAdvance(badgeLabel_->text());
    badgeBox_->setFixedSize(std::max(badgeSize, textWidth + 10), badgeSize);
    placeBadge();
}

void TabButton::placeBadge() {
    if (!badgeBox_)
        return;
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
    QStylePainter painter(this);
    if (shownBackground_.alpha() > 0)
        painter.fillRect(rect(), shownBackground_);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::Flat;
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
