#pragma once

#include "app/ui/main/ConnectButtonModel.h"

#include <QWidget>

#include <memory>

class LottieView;
class QLabel;
class QPushButton;

// The big connect button under its state animation, with the status line below.
class ConnectButtonController : public QWidget {
    Q_OBJECT
public:
    explicit ConnectButtonController(std::shared_ptr<ZephDashboardControl> zeph,
                                     QWidget* parent = nullptr);

    ConnectButtonModel& model() { return *model_; }
    LottieView* animationView() const { return animationView_; }
    // The circle: the button under its state animation. The status line is below it.
    QWidget* circle() const { return holder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStatusColor();

    QWidget* holder_;
    LottieView* animationView_;
    QPushButton* buttonConnect_;
    QLabel* labelStatus_;
    std::unique_ptr<ConnectButtonModel> model_;
    std::vector<platform::Observation> observations_;
};
