/*
 * Builds a column of one button per tab and ties it to a TabsModel in both directions. A click
 * only calls the model's selectTab; the highlight moves when the observed current tab changes, so
 * a click the model does not act on leaves the bar as it was. The notification count arrives the
 * same way and ends as a badge on its tab's button. Colours and tinted images are pushed into the
 * buttons at construction and again at each appearance change, so the buttons must exist before
 * the first theming.
 */
#include "app/ui/main/screens/TabsViewController.h"

#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/TabsModel.h"
#include "app/ui/main/screens/TabButton.h"
#include "platform/bundle/Bundle.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Indexed by tabIndex, so the order must follow the tabs' raw values. An entry too few would still
// compile and leave a null name at the end.
constexpr std::array<const char*, appMainTabCount> buttonNames = {
    "dashboardTabButton", "locationTabButton",    "notificationsTabButton",    "supportTabButton",
    "profileTabButton",   "referFriendTabButton", "setupOtherDevicesTabButton"};

constexpr QSize imageSize(20, 20);
constexpr int tabHeight = 42;
// Compact, the bar fits a window a small screen at scale 2 leaves (about 300 points high).
constexpr int compactTabHeight = 34;

} // namespace

// The button and both labels are children of the view, which deletes them. The header layout
// starts without a parent and gets one when it is added to the outer layout below.
TabsViewController::TabsViewController(TabsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), menuButton_(new QToolButton(this)),
      mark_(new QLabel(this)),
      name_(PlainText::label(QString::fromStdString(platform::Bundle::main()->applicationName()),
                             this)),
      header_(new QHBoxLayout) {
    setObjectName(QStringLiteral("tabBar"));
    setFixedWidth(barWidth);

    auto* mark = mark_;
    mark->setObjectName(QStringLiteral("markLabel"));
    mark->setPixmap(Images::pixmap("AppIcon", QSize(30, 30), devicePixelRatioF()));
    auto* name = name_;
    name->setObjectName(QStringLiteral("nameLabel"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    auto* header = header_;
    header->setContentsMargins(18, 20, 12, 22);
    header->setSpacing(10);
    header->addWidget(mark);
    // The stretch gives the name all the spare width, which pushes the menu button to the trailing
    // edge.
    header->addWidget(name, 1);
    menuButton_->setObjectName(QStringLiteral("applicationMenuButton"));
    menuButton_->setAccessibleName(
        QString::fromStdString(Localization::localizedString("menu.button")));
    menuButton_->setToolTip(menuButton_->accessibleName());
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setIconSize(imageSize);
    menuButton_->setFocusPolicy(Qt::TabFocus);
    menuButton_->setCursor(Qt::PointingHandCursor);
    // Stays hidden until setApplicationMenu hands over a menu.
    menuButton_->hide();
    header->addWidget(menuButton_);

    auto* layout = new QVBoxLayout(this);
    // The one-point right margin keeps the buttons, which paint over their parent, off the
    // hairline that paintEvent draws in the last column of a left-to-right bar.
    layout->setContentsMargins(0, 0, 1, 12);
    layout->setSpacing(2);
    layout->addLayout(header);
    for (const AppMainTab tab : allAppMainTabs) {
        auto* button = new TabButton(this);
        // One index picks the object name, the title key, the slot in buttons_ and the "tag", so
        // these tables must all keep the same tab order.
        const int index = tabIndex(tab);
        button->setObjectName(QLatin1String(buttonNames[index]));
        button->setProperty("tag", index);
        button->setText(
            QString::fromStdString(Localization::localizedString(appMainTabTitleKeys[index])));
        button->setAccessibleName(button->text());
        button->setIconSize(imageSize);
        button->setFixedHeight(tabHeight);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, tab] { model_.selectTab(tab); });
        buttons_[index] = button;
        layout->addWidget(button);
    }
    layout->addStretch(1);

    // Must follow the loop, as it goes through every slot of buttons_, and precede showSelected,
    // so that the selected button takes up real colours and not the transparent defaults.
    applyTheme();
    QtAppearanceProvider::onChange(this, [this] { applyTheme(); });

    // The current tab shows as selected from the start.
    showSelected(model_.currentlySelectedTab.get());
    selection_ = model_.currentlySelectedTab.observe([this](AppMainTab tab) { showSelected(tab); });
    badge_ = model_.notificationsCount.observe(
        [this](std::int64_t count) {
            // The clamp comes before the narrowing cast: 5,000,000,000 becomes 2,147,483,647
            // instead of wrapping to an unrelated number, and a negative count becomes 0, which
            // removes the badge.
            tabButton(AppMainTab::Notifications)
                ->setCount(static_cast<int>(
                    std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max())));
        },
        true);
}

// Everything that differs between the two layouts is set here in both directions, so a value
// changed in the constructor (margins, spacing, heights) has to be changed here too, or it is lost
// on the way back from compact. Seven buttons go from 7 × 42 = 294 to 7 × 34 = 238 points in
// height, before spacing.
void TabsViewController::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    setFixedWidth(compact ? compactBarWidth : barWidth);
    mark_->setVisible(!compact);
    name_->setVisible(!compact);
    header_->setContentsMargins(compact ? QMargins(0, 4, 0, 4) : QMargins(18, 20, 12, 22));
    if (auto* bar = qobject_cast<QVBoxLayout*>(layout())) {
        bar->setSpacing(compact ? 0 : 2);
        bar->setContentsMargins(0, 0, 1, compact ? 4 : 12);
    }
    // With the mark and name hidden, the menu button is the header's one remaining item and is
    // centred over the images. The empty alignment restores the normal placement.
    header_->setAlignment(menuButton_, compact ? Qt::AlignHCenter : Qt::Alignment());
    for (TabButton* button : buttons_) {
        button->setCompact(compact);
        button->setFixedHeight(compact ? compactTabHeight : tabHeight);
    }
}

// QToolButton does not take ownership of the menu, so the caller keeps it alive. Null takes the
// menu away and hides the button.
void TabsViewController::setApplicationMenu(QMenu* menu) {
    menuButton_->setMenu(menu);
    menuButton_->setVisible(menu != nullptr);
}

// Keeps at most one button selected: the old one is cleared before the new one is set. The pointer
// is null on the first call, when there is nothing to clear, and a repeat of the current tab
// changes nothing.
void TabsViewController::showSelected(AppMainTab tab) {
    TabButton* button = tabButton(tab);
    if (currentlySelectedTab_ == button)
        return;
    if (currentlySelectedTab_)
        currentlySelectedTab_->setSelected(false);
    button->setSelected(true);
    currentlySelectedTab_ = button;
}

// The colours are plain fields that repaint nothing by themselves, so they are written first and
// setSelected then copies them into the palette and background. It gets the button's own present
// state, so the selection does not move.
void TabsViewController::applyTheme() {
    const QColor title = ThemeColors::color(themeColorName::OnBackground);
    const QColor image = ThemeColors::color(themeColorName::Gray);
    const QColor selected = ThemeColors::color(themeColorName::Secondary);
    const qreal ratio = devicePixelRatioF();
    for (const AppMainTab tab : allAppMainTabs) {
        TabButton* button = tabButton(tab);
        const char* name = appMainTabImageNames[tabIndex(tab)];
        button->titleColor = title;
        button->selectedTitleColor = selected;
        button->backgroundColor = Qt::transparent;
        button->selectedBackgroundColor = ThemeColors::color(themeColorName::CardTint);
        button->setLeadingImage(QIcon(Images::tintedPixmap(name, imageSize, image, ratio)));
        button->setSelectedLeadingImage(
            QIcon(Images::tintedPixmap(name, imageSize, selected, ratio)));
        button->setSelected(button->selected()); // the colours take effect now
    }
    menuButton_->setIcon(QIcon(Images::tintedPixmap("ApplicationMenu", imageSize, title, ratio)));
    // Under the pointer and pressed on the bar's own tint (the style would draw a light panel
    // whatever the appearance), focus as a ring in the accent; no menu arrow to crowd the icon.
    const QString tint = ThemeColors::color(themeColorName::CardTint).name();
    // The transparent border is as wide as the focus ring, so gaining focus recolours it without
    // shifting the icon. QColor::name() gives #rrggbb, so any alpha in the theme colours is
    // dropped here.
    menuButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px;"
                       " padding: 2px; background: transparent; }"
                       "QToolButton:hover, QToolButton:pressed, QToolButton:open"
                       " { background: %1; }"
                       "QToolButton:focus { border-color: %2; }"
                       "QToolButton::menu-indicator { image: none; }")
            .arg(tint, selected.name()));
    ThemeColors::setWidgetColor(*name_, QPalette::WindowText, title);
    update();
}

// The bar's own card, with a hairline on its trailing edge.
void TabsViewController::paintEvent(QPaintEvent*) {
    // Theme colours are read afresh on each paint, which is why applyTheme needs only update() to
    // refresh the card. The card goes first, as the quarter-opaque line is blended over it.
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::color(themeColorName::Card));
    QColor line = ThemeColors::color(themeColorName::Gray);
    line.setAlphaF(0.25);
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    painter.fillRect(QRect(x, 0, 1, height()), line);
}
