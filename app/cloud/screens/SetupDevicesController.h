#pragma once

#include "app/cloud/SetupDevicesControllerModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

// The set-up-other-devices page of the main window: the product's other platforms, each with its
// icon for the current appearance and a button that opens its download page in the browser. The
// list is fetched each time the page shows (one request at a time); a failure shows its message
// and keeps the list shown before.
class SetupDevicesController : public QWidget {
    Q_OBJECT
public:
    explicit SetupDevicesController(std::shared_ptr<SetupDevicesControllerModel> model = nullptr,
                                    QWidget* parent = nullptr);
    ~SetupDevicesController() override;

    SetupDevicesControllerModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showContent();

    std::shared_ptr<SetupDevicesControllerModel> model_;
    QVBoxLayout* rows_;
    QLabel* loading_;
    QLabel* error_;
    std::vector<platform::Observation> observers_;
};
