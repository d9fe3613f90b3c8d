/*
 * Puts three support pages behind a tab bar and makes the FAQ page only when it is first looked
 * at. Tabs, stacked pages and the Page values share one numbering, so their orders must agree.
 * Until the FAQ page exists, a slot with a loading line holds its place; the painting of that line
 * queues makeFaq, which swaps in the real page at the same index.
 */
#include "app/cloud/screens/SupportViewController.h"

#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/FAQViewController.h"
#include "app/cloud/screens/LiveChatViewController.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

SupportViewController::SupportViewController(QWidget* ticketForm, FaqFactory makeFaq,
                                             QWidget* parent)
    : QWidget(parent),
      makeFaq_(makeFaq ? std::move(makeFaq)
                       : FaqFactory([](QWidget* parent) { return new FAQViewController(parent); })),
      tabs_(new QTabBar(this)), pages_(new QStackedWidget(this)),
      faqSlot_(FAQViewController::makeLoadingView(this)),
      faqLoading_(faqSlot_->findChild<QLabel*>(QStringLiteral("faqLoadingLabel"))) {
    setObjectName(QStringLiteral("supportViewController"));
    CloudPageKit::paintBackground(*this);
    tabs_->setObjectName(QStringLiteral("supportTabBar"));
    tabs_->setDocumentMode(true);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::TabFocus);
    for (const char* key : {"support.tab.ticket", "support.tab.faq", "support.tab.live.chat"}) {
        const int index = tabs_->addTab(CloudPageKit::text(key));
        tabs_->setTabToolTip(index, tabs_->tabText(index));
    }
    tabs_->setAccessibleName(CloudPageKit::text("support.tab.ticket") + QStringLiteral(", ") +
                             CloudPageKit::text("support.tab.faq") + QStringLiteral(", ") +
                             CloudPageKit::text("support.tab.live.chat"));
    // The label is found by its object name, so makeLoadingView has to keep that name.
    faqLoading_->installEventFilter(this);

    // The stack becomes the form's parent and so its owner.
    pages_->addWidget(ticketForm);
    pages_->addWidget(faqSlot_);
    pages_->addWidget(new LiveChatViewController(pages_));
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { selectPage(static_cast<Page>(index)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    layout->addWidget(pages_, 1);
}

// Serves both callers and the tab bar's own signal. From tab 0, selecting 1 changes the tab, whose
// signal calls this again with 1; that inner call finds the tab already set, so it ends there.
void SupportViewController::selectPage(Page page) {
    tabs_->setCurrentIndex(page);
    pages_->setCurrentIndex(page);
}

bool SupportViewController::eventFilter(QObject* watched, QEvent* event) {
    // The loading line is on the screen: the FAQ page is made on the next turn, after the window
    // has shown it.
    if (watched == faqLoading_ && event->type() == QEvent::Paint && !faq_ && !faqPending_) {
        // The line can be painted again before the queued call runs; the flag keeps that from
        // queuing a second one.
        faqPending_ = true;
        QMetaObject::invokeMethod(this, &SupportViewController::makeFaq, Qt::QueuedConnection);
    }
    // The paint event is passed on, so the line still draws.
    return QWidget::eventFilter(watched, event);
}

void SupportViewController::makeFaq() {
    // Cleared before the early return, so that a later paint can queue another try.
    faqPending_ = false;
    // Left before its turn came, the page waits until its tab is chosen again.
    if (faq_ || pages_->currentIndex() != Faq)
        return;
    faq_ = makeFaq_(pages_);
    // Inserting at 1 pushes the slot, still current, to 2 and live chat to 3. The new page is
    // therefore selected explicitly, and removing the slot brings live chat back to 2.
    pages_->insertWidget(Faq, faq_);
    pages_->setCurrentIndex(Faq);
    pages_->removeWidget(faqSlot_);
    // removeWidget does not delete the slot. The label goes with it, so both pointers are cleared.
    faqSlot_->deleteLater();
    faqSlot_ = nullptr;
    faqLoading_ = nullptr;
}

SupportViewController::Page SupportViewController::currentPage() const {
    return static_cast<Page>(pages_->currentIndex());
}

// Gives null for the FAQ page until it has been made, not the loading slot in its place.
QWidget* SupportViewController::page(Page page) const {
    if (page == Faq)
        return faq_;
    return pages_->widget(page);
}
