#pragma once

#include "app/ui/main/ConnectionDetailModel.h"

#include <QFrame>

#include <memory>

class MoButton;
class QLabel;
class QPropertyAnimation;

// The connection detail panel at the bottom of the dashboard while connected: traffic in and
// out, the arrow that opens the information card, and the two add-on buttons.
class ConnectionDetailController : public QFrame {
    Q_OBJECT
public:
    explicit ConnectionDetailController(std::shared_ptr<ZephDashboardControl> zeph,
                                        QWidget* parent = nullptr);

    ConnectionDetailModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void animateCard(bool expand);

    std::unique_ptr<ConnectionDetailModel> model_;
    QLabel* dataIn_;
    QLabel* dataOut_;
    MoButton* arrow_;
    QWidget* card_;
    QLabel* rows_[5];
    QLabel* values_[5];
    MoButton* retry_;
    MoButton* dedicatedIp_;
    MoButton* portForwarding_;
    QPropertyAnimation* cardAnimation_;
    std::vector<platform::Observation> observations_;
};
