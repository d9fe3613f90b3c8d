#pragma once

#include "app/ui/main/DashboardWavesModel.h"

#include <QWidget>

#include <memory>

class LottieView;
class QVariantAnimation;

// The dashboard's waves: the looping "wave_connecting" animation over the whole view, invisible
// until a connection is being made.
class DashboardWavesViewController : public QWidget {
    Q_OBJECT
public:
    explicit DashboardWavesViewController(QWidget* parent = nullptr);
    ~DashboardWavesViewController() override;

    LottieView* animationView() const { return animationView_; }
    bool isShown() const { return shown_; }

signals:
    // The waves became visible (faded in from opacity 0) or invisible again.
    void shownChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateAlpha(double target);

    LottieView* animationView_;
    QVariantAnimation* fade_;
    bool shown_ = false;
    std::unique_ptr<DashboardWavesModel> model_;
};
