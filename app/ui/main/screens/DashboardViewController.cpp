/*
 * Holds one page per tab in a stacked layout and cross-fades between them. Tabs start with
 * placeholders; setPage swaps in a real page or stores a maker that runs when the page is first
 * needed. selectTab switches the stack under a fading picture of the old page, and
 * finishTransition ends that fade and reports the page shown.
 */
#include "app/ui/main/screens/DashboardViewController.h"

#include "app/core/screens/StackedPages.h"
#include "app/ui/main/screens/EmptyPage.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStackedLayout>
#include <QVariantAnimation>

#include <utility>

DashboardViewController::DashboardViewController(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pageArea"));
    stack_->setContentsMargins(0, 0, 0, 0);
    for (const AppMainTab tab : allAppMainTabs) {
        // A page's place in the stack equals its tab index, a rule the rest of the class relies
        // on.
        pages_[tabIndex(tab)] = new EmptyPage(tab, this);
        stack_->addWidget(pages_[tabIndex(tab)]);
    }
    stack_->setCurrentIndex(0);
    // A page scrolls for its own room only, not a larger page's.
    StackedPages::sizeToCurrentPage(*stack_);
}

// Runs a waiting maker first, so the caller gets the real page and not the placeholder.
QWidget* DashboardViewController::page(AppMainTab tab) {
    makePendingPage(tabIndex(tab));
    return pages_[tabIndex(tab)];
}

void DashboardViewController::setPage(AppMainTab tab, std::function<QWidget*()> make) {
    const int index = tabIndex(tab);
    pageMakers_[index] = std::move(make);
    // The tab in view cannot wait for a later selection, so its page is made now.
    if (stack_->currentIndex() == index)
        makePendingPage(index);
}

void DashboardViewController::makePendingPage(int index) {
    // The maker is taken out before it is called, so it runs once even if it asks for the same
    // page.
    if (auto make = std::exchange(pageMakers_[index], nullptr))
        setPage(static_cast<AppMainTab>(index), make());
}

void DashboardViewController::setPage(AppMainTab tab, QWidget* page) {
    const int index = tabIndex(tab);
    pageMakers_[index] = nullptr;
    QWidget* old = pages_[index];
    const int shown = stack_->currentIndex();
    // Inserting before removing keeps the other indexes: A, B, C becomes A, N, B, C and then A, N,
    // C. The current index can shift on the way and is put back below.
    stack_->insertWidget(index, page);
    stack_->removeWidget(old);
    old->deleteLater();
    pages_[index] = page;
    stack_->setCurrentIndex(shown);
    StackedPages::fit(*stack_);
}

void DashboardViewController::selectTab(AppMainTab tab) {
    // A fade still running is completed first, so its pageShown comes before the new one.
    finishTransition();
    const int to = tabIndex(tab);
    makePendingPage(to);
    const int from = stack_->currentIndex();
    pendingIndex_ = to;
    // Nothing to fade, so pageShown goes out at once; otherwise it waits for the end of the fade.
    if (from == to || !isVisible()) {
        stack_->setCurrentIndex(to);
        selectedIndex_ = to;
        emit pageShown(tab);
        return;
    }
    // The old page's picture fades out above the new page.
    auto* overlay = new QLabel(this);
    overlay->setObjectName(QStringLiteral("crossfadeOverlay"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken before the switch, while the old page is still laid out in view.
    overlay->setPixmap(pages_[from]->grab());
    overlay->setGeometry(pages_[from]->geometry());
    auto* effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    stack_->setCurrentIndex(to);
    overlay->show();
    overlay->raise();
    overlay_ = overlay;

    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(crossfadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    animation_ = animation;
    animation->start();
}

void DashboardViewController::finishTransition() {
    if (!overlay_)
        return;
    QWidget* overlay = overlay_;
    // Cleared before the signal below, so a slot that selects another tab finds no transition to
    // finish.
    overlay_ = nullptr;
    if (animation_)
        animation_->disconnect(this);
    overlay->hide();
    overlay->deleteLater();
    selectedIndex_ = pendingIndex_;
    emit pageShown(static_cast<AppMainTab>(selectedIndex_));
}
