/*
 * Shows one account as a name over a status line, with a small image at the right. configure fills
 * the row in layers: statusText sets the colours and image that belong to the status, then
 * markCurrentAndSelected paints over them for the account in use and for a selected row. The
 * labels and selected_ hold the result, and paintEvent reads selected_ to draw the fill behind the
 * labels.
 */
#include "app/account/screens/AccountRowView.h"

#include "app/account/AccountStatusLine.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AccountRowView::AccountRowView(QWidget* parent)
    : QWidget(parent), userName_(PlainText::label(this)), userStatus_(PlainText::label(this)),
      imageView_(PlainText::label(this)) {
    setObjectName(QStringLiteral("accountRowView"));
    userName_->setObjectName(QStringLiteral("userNameLabel"));
    userStatus_->setObjectName(QStringLiteral("userStatusLabel"));
    imageView_->setObjectName(QStringLiteral("statusImageLabel"));
    // The fixed size keeps its place when there is no image, so the texts end at the same distance
    // from the edge in every row.
    imageView_->setFixedSize(16, 16);
    QFont nameFont = userName_->font();
    nameFont.setWeight(QFont::DemiBold);
    userName_->setFont(nameFont);
    QFont statusFont = userStatus_->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 0.9);
    userStatus_->setFont(statusFont);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(userName_);
    texts->addWidget(userStatus_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addLayout(texts, 1);
    layout->addWidget(imageView_, 0, Qt::AlignVCenter);
    // With margins of 6 above and below, 32 of the 44 pixels are left for the two texts.
    setMinimumHeight(44);
}

void AccountRowView::configure(const VPNAccount& account) {
    userName_->setText(QString::fromStdString(account.username));
    // This call does more than return text: it also sets the image and the colours, so it has to
    // come before markCurrentAndSelected, which may replace them.
    userStatus_->setText(statusText(account.status));
    // An empty status hides its label, which leaves the name alone in the column.
    userStatus_->setVisible(!userStatus_->text().isEmpty());
    markCurrentAndSelected(User(), account);
}

QString AccountRowView::statusText(const std::string& status) {
    const AccountStatusLine line = accountStatusLine(status);
    // The status of a row that can still be chosen is text that reads on the list in either
    // theme, not a dimmed caption.
    switch (line.look) {
    case AccountStatusLine::Look::Cleared:
        setImage({});
        break;
    case AccountStatusLine::Look::Expired:
        setTextColor(userStatus_, ThemeColors::color(themeColorName::Error));
        setImage(QStringLiteral("ExpireDot"));
        break;
    case AccountStatusLine::Look::Disabled:
        setTextColor(userStatus_, ThemeColors::color(themeColorName::Gray));
        setImage(QStringLiteral("DisableDot"));
        break;
    case AccountStatusLine::Look::Unchanged:
        break;
    }
    setTextColor(userName_, ThemeColors::color(themeColorName::Secondary));
    return QString::fromStdString(line.text);
}

void AccountRowView::markCurrentAndSelected(const User& user, const VPNAccount& account) {
    // The mark takes the place of a status dot: an expired account that is in use shows
    // "BlackMark", not "ExpireDot".
    if (const auto current = user.vpnUsername(); current && *current == account.username)
        setImage(QStringLiteral("BlackMark"));
    selected_ = account.isSelected;
    if (selected_) {
        // On the selection's fill, in the text colour that reads on it.
        const QColor onSelection =
            ThemeColors::titleColorOn(ThemeColors::color(themeColorName::Link));
        setTextColor(userStatus_, onSelection);
        setTextColor(userName_, onSelection);
    }
    // The fill is drawn in paintEvent, so a change of selected_ needs a repaint to show or to
    // disappear.
    update();
}

void AccountRowView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!selected_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::color(themeColorName::Link));
}

void AccountRowView::setImage(const QString& name) {
    imageName_ = name;
    imageView_->setPixmap(name.isEmpty() ? QPixmap()
                                         : Images::pixmap(name.toStdString(), imageView_->size(),
                                                          devicePixelRatioF()));
}

void AccountRowView::setTextColor(QLabel* label, const QColor& color) {
    // Each call replaces the label's whole style sheet, so the last colour set wins. name() gives
    // the form #rrggbb, so pure red becomes "color: #ff0000;" and any transparency is lost.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}
