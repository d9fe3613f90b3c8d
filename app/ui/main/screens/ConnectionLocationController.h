#pragma once

#include "app/ui/main/ConnectionLocationModel.h"

#include <QFrame>

#include <memory>

class MoButton;
class QLabel;

// The connected-location card: flag and name of the location, the "recommended" mark while
// disconnected, the IP line and the connected clock while connected, and the favourite star.
class ConnectionLocationController : public QFrame {
    Q_OBJECT
public:
    ConnectionLocationController(std::shared_ptr<ZephDashboardControl> zeph,
                                 std::shared_ptr<ZephBPC> bpc, QWidget* parent = nullptr);

    ConnectionLocationModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLocation();
    void applyLook();

    std::unique_ptr<ConnectionLocationModel> model_;
    QLabel* flag_;
    QLabel* name_;
    QLabel* recommended_;
    QLabel* ip_;
    QLabel* time_;
    MoButton* favorite_;
    std::vector<platform::Observation> observations_;
};
