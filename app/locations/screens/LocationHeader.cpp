/*
 * Lays out a fixed-size back button and a title that takes the remaining width. It only builds the
 * widgets: no click handler is connected and no title text is set here. The screen that owns the
 * header does both through the accessors.
 */
#include "app/locations/screens/LocationHeader.h"

#include "app/core/Localization.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLabel>

LocationHeader::LocationHeader(QWidget* parent) : QWidget(parent) {
    backButton_ = new MoButton(this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setFlat(true);
    backButton_->setIcon(Images::icon("LocationsBack"));
    backButton_->setIconSize(QSize(20, 20));
    backButton_->setFixedSize(32, 32);
    backButton_->setPointingHandCursor(true);
    backButton_->setToolTip(
        QString::fromStdString(Localization::localizedString("locations.back")));
    titleLabel_ = new ElidedLabel(this); // "All Countries" or a country's name
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel_->font();
    // Sized relative to the label's own font, so a 13 point default gives a 15 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setMinimumHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(backButton_);
    layout->addWidget(titleLabel_, 1);
}
