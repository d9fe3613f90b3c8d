#pragma once

#include "app/ui/main/ConnectionBottomModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The strip under the connect button: presents the recent card or the cancel button, centred,
// as its model asks, with the bottom animations (BottomAnimator). Taking a card down ends with
// the model's dismissalDidFinish.
class ConnectionBottomController : public QWidget, private ConnectionBottomModel::Presenting {
    Q_OBJECT
public:
    using ZephFactory = ConnectionBottomModel::ZephFactory;

    // `makeZeph` gives the facade of each new card and of the engine-ready check.
    explicit ConnectionBottomController(ZephFactory makeZeph, QWidget* parent = nullptr);
    ~ConnectionBottomController() override;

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
    QPointer<QWidget> card_;
    bool dismissing_ = false;
    std::unique_ptr<ConnectionBottomModel> model_;
};
