#pragma once

#include "app/ui/main/ConnectionBottomModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// The strip under the connect button: presents the recent card or the cancel button, centred,
// as its model asks. Taking a card down ends with the model's dismissalDidFinish.
class ConnectionBottomController : public QWidget, private ConnectionBottomModel::Presenting {
    Q_OBJECT
public:
    // How a card comes and goes: `done` runs when the animation has ended (for a dismissal,
    // after the card has been removed). The default shows and removes at once and reports the
    // end from the event loop; the dashboard's presentation animations replace it.
    struct CardAnimator {
        std::function<void(QWidget* strip, QWidget* card, std::function<void()> done)> present;
        std::function<void(QWidget* strip, QWidget* card, std::function<void()> done)> dismiss;
    };

    using ZephFactory = ConnectionBottomModel::ZephFactory;

    // `makeZeph` gives the facade of each new card and of the engine-ready check.
    explicit ConnectionBottomController(ZephFactory makeZeph, QWidget* parent = nullptr);
    ~ConnectionBottomController() override;

    void setCardAnimator(CardAnimator animator);
    ConnectionBottomModel& model() { return *model_; }
    // The card presented now, if any (also while it is being taken down).
    QWidget* presentedCard() const { return card_; }
    QSize minimumSizeHint() const override;

private:
    bool hasPresentedCards() const override;
    void dismissPresentedCards() override;
    void perform(ConnectionBottomModel::SegueComponents component) override;
    void placeCard();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ZephFactory makeZeph_;
    CardAnimator animator_;
    QPointer<QWidget> card_;
    bool dismissing_ = false;
    std::unique_ptr<ConnectionBottomModel> model_;
};
