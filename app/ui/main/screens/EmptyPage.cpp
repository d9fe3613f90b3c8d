/*
 * Builds a centred image and title for the tab it is given and colours both from the theme, at
 * construction and again on each theme change.
 */
#include "app/ui/main/screens/EmptyPage.h"

#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyPage::EmptyPage(AppMainTab tab, QWidget* parent)
    : QWidget(parent), tab_(tab), image_(PlainText::label(this)), title_(PlainText::label(this)) {
    setObjectName(QStringLiteral("emptyPage%1").arg(tabIndex(tab)));
    image_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("emptyPageTitleLabel"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setText(QString::fromStdString(
        Localization::localizedString(appMainTabTitleKeys[tabIndex(tab)])));
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the image and the title together in the middle at any
    // height.
    layout->addStretch(1);
    layout->addWidget(image_);
    layout->addWidget(title_);
    layout->addStretch(1);
    applyTheme();
    QtAppearanceProvider::onChange(this, [this] { applyTheme(); });
}

void EmptyPage::applyTheme() {
    const QColor gray = ThemeColors::color(themeColorName::Gray);
    // The colour is part of the pixmap, so a theme change needs a new pixmap; the title only needs
    // a new palette colour.
    image_->setPixmap(Images::tintedPixmap(appMainTabImageNames[tabIndex(tab_)], QSize(56, 56),
                                           gray, devicePixelRatioF()));
    ThemeColors::setWidgetColor(*title_, QPalette::WindowText, gray);
}
