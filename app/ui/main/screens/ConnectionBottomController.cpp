/*
 * Carries out what its model asks through the Presenting interface: perform builds a card and
 * animates it in, and dismissPresentedCards animates it out and then reports back to the model.
 * The card pointer is the shared state: it decides whether the strip is shown, how tall it is and
 * what gets centred. It stays set until the dismissal has ended.
 */
#include "app/ui/main/screens/ConnectionBottomController.h"

#include "app/ui/main/screens/DashboardCancelController.h"
#include "app/ui/main/screens/DashboardRecentController.h"
#include "app/ui/main/screens/PresentationAnimators.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

ConnectionBottomController::ConnectionBottomController(ZephFactory makeZeph, QWidget* parent)
    : QWidget(parent), makeZeph_(std::move(makeZeph)) {
    setObjectName(QStringLiteral("connectionBottomController"));
    // The base is private, so the conversion must be made here, inside the class; make_unique
    // could not make it from *this.
    ConnectionBottomModel::Presenting& presenting = *this;
    model_ = std::make_unique<ConnectionBottomModel>(presenting, makeZeph_);
    model_->viewDidLoad();
    // Without a card the strip takes no room: the connected view needs it.
    setVisible(card_ != nullptr);
}

ConnectionBottomController::~ConnectionBottomController() = default;

bool ConnectionBottomController::hasPresentedCards() const {
    return card_ != nullptr;
}

void ConnectionBottomController::dismissPresentedCards() {
    // A second request during the animation is dropped, so the model hears of one dismissal once.
    if (!card_ || dismissing_)
        return;
    dismissing_ = true;
    // The animation may end after the strip is gone; the guarded pointer turns null then.
    auto dismissed = [this, alive = QPointer<ConnectionBottomController>(this)] {
        if (!alive)
            return;
        // The state is cleared before the model is told, because the model may present the next
        // card from within that call. The check after it then keeps the strip shown.
        dismissing_ = false;
        card_ = nullptr;
        model_->dismissalDidFinish();
        if (!card_)
            hide();
    };
    BottomAnimator::dismiss(*this, *card_, std::move(dismissed));
}

void ConnectionBottomController::perform(ConnectionBottomModel::SegueComponents component) {
    const auto zeph = makeZeph_ ? makeZeph_() : nullptr;
    if (component == ConnectionBottomModel::SegueComponents::Recent)
        card_ = new DashboardRecentController(zeph, this);
    else if (component == ConnectionBottomModel::SegueComponents::Cancel)
        card_ = new DashboardCancelController(zeph, this);
    else
        return;
    card_->installEventFilter(this); // a card that grows makes the strip taller
    // A layout gives a hidden widget no room, so the strip is shown before its new height is
    // announced.
    show();
    updateGeometry();
    // The strip gets its place now, so the card grows in where it will stay.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->activate();
    placeCard();
    BottomAnimator::present(*this, *card_);
}

void ConnectionBottomController::placeCard() {
    if (!card_)
        return;
    // Only moves the card, so the resize filter is not set off again. A card of 300 by 100 in a
    // strip of 400 by 112 lands at (50, 6).
    const QSize size = card_->size();
    card_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

QSize ConnectionBottomController::minimumSizeHint() const {
    constexpr int emptyHeight = 70;
    constexpr int cardMargin = 6;
    // A card 50 high needs 62 with its margins, so 70 stands; one 100 high gives 112. The width
    // makes no demand.
    return {0, std::max(emptyHeight, card_ ? card_->height() + 2 * cardMargin : 0)};
}

bool ConnectionBottomController::eventFilter(QObject* watched, QEvent* event) {
    // The card already has its new size when this event arrives, so both calls work with it.
    if (watched == card_ && event->type() == QEvent::Resize) {
        updateGeometry();
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectionBottomController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}
