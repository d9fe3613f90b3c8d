#pragma once

#include "app/ui/main/ConnectionLocationModel.h"

#include <QFrame>
#include <QPointer>

#include <chrono>
#include <memory>

class MoButton;
class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QLabel;

// The connected-location card: flag and name of the location, the "recommended" mark while
// disconnected, the IP line and the connected clock while connected, and the favourite star.
// The mark and the IP/clock stack share one place: each change of state cross-fades them, the
// one that goes sliding out to the right and the one that comes sliding in from there.
class ConnectionLocationController : public QFrame {
    Q_OBJECT
    // How far right of their place the mark and the stack are drawn.
    Q_PROPERTY(qreal labelRecommendedHorizontalSpacing READ labelRecommendedHorizontalSpacing WRITE
                   setLabelRecommendedHorizontalSpacing)
    Q_PROPERTY(qreal stackViewIpDurationHorizontalSpacing READ stackViewIpDurationHorizontalSpacing
                   WRITE setStackViewIpDurationHorizontalSpacing)
public:
    static constexpr qreal alphaHidden = 0.0;
    static constexpr qreal alphaShown = 1.0;
    static constexpr qreal spacingHidden = 50.0;
    static constexpr qreal spacingShown = 0.0;
    static constexpr std::chrono::milliseconds animationDuration{400};

    ConnectionLocationController(std::shared_ptr<ZephDashboardControl> zeph,
                                 std::shared_ptr<ZephBPC> bpc, QWidget* parent = nullptr);

    ConnectionLocationModel& model() { return *model_; }

    qreal labelRecommendedHorizontalSpacing() const { return labelSpacing_; }
    void setLabelRecommendedHorizontalSpacing(qreal spacing);
    qreal stackViewIpDurationHorizontalSpacing() const { return stackSpacing_; }
    void setStackViewIpDurationHorizontalSpacing(qreal spacing);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLocation();
    void applyColors();
    // Sets the look's start values at once, then animates to its end values (or sets them at
    // once where nobody would see the animation).
    void animateLook(ConnectionLocationModel::Look look);
    void placeDetails();

    std::unique_ptr<ConnectionLocationModel> model_;
    QLabel* flag_;
    QLabel* name_;
    // Holds the mark and the stack in one place, each at its horizontal spacing.
    QWidget* details_;
    QLabel* recommended_;
    QWidget* stackViewIpDuration_;
    QLabel* ip_;
    QLabel* time_;
    MoButton* favorite_;
    QGraphicsOpacityEffect* recommendedAlpha_;
    QGraphicsOpacityEffect* stackAlpha_;
    qreal labelSpacing_ = spacingShown;
    qreal stackSpacing_ = spacingHidden;
    QPointer<QAbstractAnimation> lookAnimation_;
    std::vector<platform::Observation> observations_;
};
