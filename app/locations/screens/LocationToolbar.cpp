/*
 * Builds the search and sort row, with an optional filter button, and offers static helpers for
 * the menus. The toolbar connects neither the field nor the buttons; the owning screen does that
 * through the accessors. For sorting, the screen makes a menu with sortMenu, handles the chosen
 * action by its data, and shows the menu with popUp, after which the menu owns its own lifetime.
 */
#include "app/locations/screens/LocationToolbar.h"

#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace {

// The tip is a localization key, not the text itself.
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
    // The style draws its clear mark dark whatever the appearance: ours is a cross in the
    // theme's gray.
    if (auto* clear = searchField_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        // Kept as a function because the gray depends on the theme: it runs once now and again on
        // each appearance change.
        auto draw = [this, clear] {
            const qreal ratio = devicePixelRatioF();
            // Allocated in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is
            // 32 by 32, while the lines below still use 16 by 16 coordinates.
            QPixmap mark(QSize(16, 16) * ratio);
            mark.setDevicePixelRatio(ratio);
            mark.fill(Qt::transparent);
            QPainter painter(&mark);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(ThemeColors::color(themeColorName::Gray), 1.8, Qt::SolidLine,
                                Qt::RoundCap));
            painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
            painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
            // Painting has to end before the pixmap is handed to the icon.
            painter.end();
            clear->setIcon(QIcon(mark));
        };
        draw();
        QtAppearanceProvider::onChange(this, draw);
    }
    searchField_->setPlaceholderText(
        QString::fromStdString(Localization::localizedString("locations.search.placeholder")));
    // The placeholder doubles as the accessible name, so it must be set first.
    searchField_->setAccessibleName(searchField_->placeholderText());
    searchField_->setMinimumHeight(32);
    sortButton_ = toolButton(this, "sortButton", "LocationsSort", "locations.sort");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(searchField_, 1);
    layout->addWidget(sortButton_);
    // Without the filter, filterButton() stays null and callers have to allow for that.
    if (withFilter) {
        filterButton_ = toolButton(this, "filterButton", "LocationsFilter", "locations.filter");
        layout->addWidget(filterButton_);
    }
}

void LocationToolbar::clearSearch() {
    searchField_->clear();
}

QMenu* LocationToolbar::sortMenu(QWidget* parent, const std::vector<SortChoice>& choices,
                                 const SortDescriptors& current) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sortMenu"));
    // The group makes the checkable entries exclusive and, as a child of the menu, goes away with
    // it. If no choice has the current order, nothing starts checked.
    auto* group = new QActionGroup(menu);
    for (const auto& choice : choices) {
        QAction* item = menu->addAction(
            QString::fromStdString(Localization::localizedString(choice.titleKey)));
        // The tag is stored as a qlonglong, which is how a handler reads it back from the action.
        item->setData(QVariant::fromValue<qlonglong>(choice.tag));
        item->setCheckable(true);
        item->setChecked(choice.order == current);
        group->addAction(item);
    }
    return menu;
}

void LocationToolbar::popUp(QMenu* menu, QWidget& sender) {
    // popup returns at once and the menu is deleted on closing, so callers should not hold on to
    // the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup wants screen coordinates. Under a 32 pixel high button the menu starts at (5, 29),
    // overlapping it by 3 pixels.
    menu->popup(sender.mapToGlobal(QPoint(5, sender.height() - 3)));
}
