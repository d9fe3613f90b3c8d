/*
 * Lays a row of checkable tab buttons over a stack of scrolled screens and fits the enclosing
 * window to the selected one. A tab's number is at once its index in tabInfo, its button's id and
 * its page in the stack, so all three must keep the same order. Clicks, outside callers and the
 * first show all go through selectTab, which records the screen's size, switches the page, then
 * titles and resizes the window. The checked button, not the stack's current page, decides which
 * tab counts as selected.
 */
#include "app/ui/settings/screens/PreferencesViewController.h"

#include "app/core/Localization.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/ListingViewController.h"
#include "app/core/screens/PageScrollArea.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/WindowFrame.h"
#include "app/ui/main/WindowPlacement.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TabInfo {
    const char* labelKey;
    const char* image;
    const char* objectName;
    // The size hint of the empty screen that fills the slot until setScreen replaces it.
    QSize placeholderSize;
};

constexpr TabInfo tabInfo[] = {
    {"settings.tab.general", "SettingsGeneral", "generalTabButton", {520, 420}},
    {"settings.tab.protocol", "SettingsProtocol", "protocolTabButton", {520, 300}},
};

// An empty screen of a given size, in a slot until its screen is put there.
class PlaceholderScreen final : public ListingViewController {
public:
    explicit PlaceholderScreen(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// A hairline under the tab bar, in the theme's grey.
class Separator final : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tabBarSeparator"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor line = ThemeColors::color(themeColorName::Gray);
        line.setAlphaF(0.3);
        QPainter(this).fillRect(rect(), line);
    }
};

// A tab's screen in the stack: scrolled up and down where the window is shorter than it.
QScrollArea* scrolling(QWidget* screen) {
    auto* area = new PageScrollArea(QStringLiteral("settingsPageScrollArea"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent, so the window's surface shows behind the screen.
    screen->setAutoFillBackground(false);
    // The area takes ownership of the screen, so deleting a page deletes its screen with it.
    area->setWidget(screen);
    return area;
}

} // namespace

PreferencesViewController::PreferencesViewController(QWidget* parent)
    : QWidget(parent), buttons_(new QButtonGroup(this)), tabBar_(new QWidget(this)),
      stack_(new QStackedWidget(this)) {
    tabBar_->setObjectName(QStringLiteral("tabBarWidget"));
    auto* bar = new QHBoxLayout(tabBar_);
    bar->setContentsMargins(8, 6, 8, 4);
    bar->setSpacing(4);
    bar->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        const auto& info = tabInfo[i];
        auto* button = new QToolButton(tabBar_);
        button->setObjectName(QLatin1String(info.objectName));
        button->setText(QString::fromStdString(Localization::localizedString(info.labelKey)));
        button->setAccessibleName(button->text());
        button->setIcon(Images::icon(info.image));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumWidth(76);
        // The id is the loop index, which lets selectedTab cast checkedId straight back to a Tab.
        buttons_->addButton(button, i);
        bar->addWidget(button);
        tabButtons_[static_cast<Tab>(i)] = button;
        stack_->addWidget(scrolling(new PlaceholderScreen(info.placeholderSize)));
    }
    bar->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabBar_);
    layout->addWidget(new Separator(this));
    layout->addWidget(stack_, 1);

    buttons_->button(General)->setChecked(true);
    // idClicked comes from user clicks only, so the setChecked call in selectTab does not lead
    // back here. A click on the tab already shown is ignored.
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != stack_->currentIndex())
            selectTab(static_cast<Tab>(id));
    });
}

// Neither records the new screen's size nor resizes the window; both wait for the next selectTab.
void PreferencesViewController::setScreen(Tab tab, QWidget* screen) {
    QWidget* old = stack_->widget(tab);
    stack_->insertWidget(tab, scrolling(screen));
    stack_->removeWidget(old);
    // removeWidget only takes the page out of the stack, so it still has to be deleted, and the
    // screen inside goes with it.
    old->deleteLater();
    // Swapping pages can move the current one. With General shown and replaced, the stack is
    // briefly new, old, Protocol; removing old makes Protocol current while the General button is
    // still checked.
    if (stack_->currentIndex() != selectedTab())
        stack_->setCurrentIndex(selectedTab());
}

// Null if the slot holds no scroll area or the tab is out of range.
QWidget* PreferencesViewController::screen(Tab tab) const {
    const auto* area = qobject_cast<QScrollArea*>(stack_->widget(tab));
    return area ? area->widget() : nullptr;
}

QString PreferencesViewController::label(Tab tab) const {
    return tabButtons_.at(tab)->text();
}

PreferencesViewController::Tab PreferencesViewController::selectedTab() const {
    return static_cast<Tab>(buttons_->checkedId());
}

// Empty until the tab has been selected once, since only selectTab leads to a recording.
std::optional<QSize> PreferencesViewController::recordedSize(Tab tab) const {
    auto it = tabViewSizes_.find(tab);
    if (it == tabViewSizes_.end())
        return std::nullopt;
    return it->second;
}

void PreferencesViewController::selectTab(Tab tab) {
    // The size has to be recorded before tabViewDidSelect, which reads it to work out the window's
    // new geometry.
    tabViewWillSelect(tab);
    buttons_->button(tab)->setChecked(true);
    // Only the shown screen sets the window's minimum size, so a short tab can shrink it.
    for (int i = 0; i < stack_->count(); ++i)
        stack_->widget(i)->setSizePolicy(i == tab ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         i == tab ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack_->setCurrentIndex(tab);
    tabViewDidSelect(tab);
    emit tabSelected(tab);
}

void PreferencesViewController::tabViewWillSelect(Tab tab) {
    // Takes the larger of hint and minimum in each direction: a hint of 560 by 300 with a minimum
    // of 580 by 280 records 580 by 300.
    if (QWidget* view = screen(tab))
        tabViewSizes_[tab] = view->sizeHint().expandedTo(view->minimumSizeHint());
}

void PreferencesViewController::tabViewDidSelect(Tab tab) {
    QWidget* window = this->window();
    // Without an enclosing window, or before being shown, there is nothing to title or resize. The
    // first showEvent repeats the selection for that reason.
    if (window == this || !isVisible())
        return;
    window->setWindowTitle(label(tab));
    auto recorded = recordedSize(tab);
    if (!recorded)
        return;
    // The content: the tab bar over the screen; the window keeps its top edge.
    const int chrome = height() - stack_->height(); // the tab bar and its separator
    // With a height of 340 and a stack of 280, chrome is 60, so a recorded 520 by 420 asks for 520
    // by 480, or wider if the tab buttons need it.
    const QSize content(std::max(recorded->width(), tabBar_->sizeHint().width()),
                        chrome + recorded->height());
    const QRect frame = window->geometry();
    const QRect target = fittedToScreen(*window, QRect(frame.topLeft(), content));
    // Two running animations would both write the window's geometry. The new one starts from where
    // the window is now, so a quick second click carries on from the halfway size.
    if (animation_)
        animation_->stop();
    auto* animation = new QPropertyAnimation(window, "geometry", this);
    animation->setDuration(resizeDurationMs);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(frame);
    animation->setEndValue(target);
    animation_ = animation;
    // The animation deletes itself when it ends; animation_ is a QPointer and turns null then.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRect PreferencesViewController::fittedToScreen(const QWidget& window, QRect wanted) {
    // As large as the screen's available area allows with the frame (the page scrolls), the
    // frame wholly on it.
    const QMargins margins = windowframe::margins(window);
    const QRect area = windowframe::availableArea(window);
    // The size is cut before the move, because a frame larger than the area could not lie wholly
    // on it. The margins are added for the move and taken off again, as setGeometry expects the
    // inside without the frame.
    wanted.setSize(windowplacement::fittedContentSize(wanted.size(), margins, area));
    return windowplacement::keptOnScreen(wanted.marginsAdded(margins), area)
        .marginsRemoved(margins);
}

void PreferencesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show fits the window to its tab; a later one leaves it at the size it has by
    // then.
    if (!shownOnce_) {
        shownOnce_ = true;
        selectTab(selectedTab());
    }
}
