#include "app/locations/screens/LocationToolbar.h"

#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>

namespace {

MoButton* toolButton(QWidget* parent, const char* objectName, const char* image, const char* tip) {
    auto* button = new MoButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(Images::icon(image));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    button->setFlat(true);
    button->setPointingHandCursor(true);
    button->setToolTip(QString::fromStdString(Localization::localizedString(tip)));
    return button;
}

} // namespace

LocationToolbar::LocationToolbar(bool withFilter, QWidget* parent) : QWidget(parent) {
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setPlaceholderText(
        QString::fromStdString(Localization::localizedString("locations.search.placeholder")));
    searchField_->setAccessibleName(searchField_->placeholderText());
    searchField_->setMinimumHeight(32);
    sortButton_ = toolButton(this, "sortButton", "LocationsSort", "locations.sort");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(searchField_, 1);
    layout->addWidget(sortButton_);
    if (withFilter) {
        filterButton_ = toolButton(this, "filterButton", "LocationsFilter", "locations.filter");
        layout->addWidget(filterButton_);
    }
}

void LocationToolbar::clearSearch() {
    searchField_->clear();
}

void LocationToolbar::popUp(QMenu* menu, QWidget& sender) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(sender.mapToGlobal(QPoint(5, sender.height() - 3)));
}
