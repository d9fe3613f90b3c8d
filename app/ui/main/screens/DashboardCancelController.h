#pragma once

#include "app/ui/main/DashboardCancelModel.h"

#include <QWidget>

#include <memory>

class MoButton;

// The cancel button of the dashboard's strip, off until the helper has answered a click.
class DashboardCancelController : public QWidget {
    Q_OBJECT
public:
    explicit DashboardCancelController(std::shared_ptr<ZephControl> zeph,
                                       QWidget* parent = nullptr);
    ~DashboardCancelController() override;

    DashboardCancelModel& model() { return model_; }
    MoButton* cancelButton() const { return button_; }

private:
    DashboardCancelModel model_;
    MoButton* button_;
    platform::Observation enabledObservation_;
};
