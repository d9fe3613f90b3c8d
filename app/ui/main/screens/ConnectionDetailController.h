#pragma once

#include "app/ui/main/ConnectionDetailModel.h"

#include <QFrame>

#include <memory>

class MoButton;
class QLabel;
class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;
class QVariantAnimation;

// The connection detail panel at the bottom of the dashboard while connected: traffic in and
// out, the arrow that opens the information card, and the two add-on buttons. The card slides up
// out of the panel over the dashboard: the panel grows upwards by the card's height, keeping its
// bottom edge, and shrinks back when the card closes.
class ConnectionDetailController : public QFrame {
    Q_OBJECT
public:
    explicit ConnectionDetailController(std::shared_ptr<ZephDashboardControl> zeph,
                                        QWidget* parent = nullptr);

    ConnectionDetailModel& model() { return *model_; }
    // The information card and how far it is out (0: closed, its height: open).
    QWidget* card() const { return card_; }
    int cardOffset() const { return cardOffset_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void animateCard(bool expand);
    int cardHeight() const;
    void setCardOffset(int offset);
    void layoutParts();

    std::unique_ptr<ConnectionDetailModel> model_;
    QLabel* dataIn_;
    QLabel* dataOut_;
    MoButton* arrow_;
    QWidget* base_;
    QWidget* card_;
    QLabel* rows_[5];
    QLabel* values_[5];
    MoButton* retry_;
    MoButton* dedicatedIp_;
    MoButton* portForwarding_;
    QVariantAnimation* cardAnimation_;
    QSequentialAnimationGroup* rowsReveal_;
    QVariantAnimation* rowsFade_;
    QGraphicsOpacityEffect* rowsOpacity_;
    int cardOffset_ = 0;
    std::vector<platform::Observation> observations_;
};
